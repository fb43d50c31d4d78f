// The command lines of kestrum-fakecloud and kestrum-api-demo: --help describes every option on
// standard output, and each refused argument is named on standard error with exit status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProgram.h"

namespace {

using kc::testing::ChildProgram;

// Runs both programs with each spelling of the help flag. Help must end with status 0 and leave
// standard error empty, which sets it apart from a refusal.
TEST(ProgramArgumentsTest, HelpDescribesEveryOptionWithItsDefault) {
  struct Case {
    const char* program;
    std::vector<std::string> mentions;
  } const cases[] = {
      {KC_FAKECLOUD_PROGRAM,
       {"--udm-port N", "the kernel picks one", "--reserve-mib N", "--storage-type 1|2", "(default: 100)",
        "  --demo\n      the account starts with demo folders"}},
      {KC_API_DEMO_PROGRAM, {"--udm-port N", "required", "--bytes N", "(default: 24680)", "127.0.0.1:30101"}},
  };
  for (const Case& c : cases) {
    for (const char* flag : {"--help", "-h"}) {
      ChildProgram program(c.program, {flag});
      const std::string help = program.ReadRest();
      EXPECT_EQ(program.WaitExit(), 0) << c.program << " " << flag;
      EXPECT_EQ(program.Error(), "");
      // Each text is searched for on its own, so the order of the options is free. The "--demo"
      // text spans a line break and the indent of the meaning, which also proves that no value
      // name follows a switch.
      for (const std::string& mention : c.mentions)
        EXPECT_NE(help.find(mention), std::string::npos) << c.program << " help lacks " << mention;
    }
  }
}

// Covers refusals made while reading a value and those found once all arguments are read, such as
// a missing port. Parsing stops at the first refusal, so with two unreadable files the
// certificate, given first, is the one named. "/dev/null" can be opened, so that case gets past
// the file check and reaches the rule that certificate and key go together.
TEST(ProgramArgumentsTest, EachRefusedArgumentIsNamed) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string said;
  } const cases[] = {
      {KC_FAKECLOUD_PROGRAM, {"--udm-port", "abc"}, "--udm-port abc: not a port"},
      {KC_FAKECLOUD_PROGRAM, {"--udm-port", "99999"}, "--udm-port 99999: not a port"},
      {KC_FAKECLOUD_PROGRAM, {"--storage-type", "3"}, "--storage-type 3: out of range"},
      {KC_FAKECLOUD_PROGRAM, {"--page-size", "0"}, "--page-size 0: out of range"},
      {KC_FAKECLOUD_PROGRAM, {"--ticket"}, "--ticket: needs a value"},
      {KC_FAKECLOUD_PROGRAM, {"--bogus", "1"}, "--bogus: unknown option"},
      {KC_FAKECLOUD_PROGRAM,
       {"--morvane-cert", "/nonexistent/cert.pem", "--morvane-key", "/nonexistent/key.pem"},
       "--morvane-cert /nonexistent/cert.pem: cannot read the file"},
      {KC_FAKECLOUD_PROGRAM, {"--morvane-cert", "/dev/null"}, "--morvane-cert and --morvane-key go together"},
      {KC_FAKECLOUD_PROGRAM, {"--reserve-mib", "1048576"}, "--reserve-mib 1048576: more than the"},
      {KC_API_DEMO_PROGRAM,
       {"--udm-port", "1", "--ufr-port", "2", "--bytes", "-1"},
       "--bytes -1: not a whole number"},
      {KC_API_DEMO_PROGRAM,
       {"--udm-port", "1", "--ufr-port", "2", "--account-code", "abc"},
       "--account-code abc: not a whole number"},
      {KC_API_DEMO_PROGRAM, {"--udm-port", "1"}, "--udm-port and --ufr-port are required"},
      {KC_API_DEMO_PROGRAM, {"--udm-port", "0", "--ufr-port", "2"}, "--udm-port 0: not a port"},
  };
  for (const Case& c : cases) {
    ChildProgram program(c.program, c.args);
    EXPECT_EQ(program.ReadRest(), "") << c.said;
    EXPECT_EQ(program.WaitExit(), 2) << c.said;
    // A substring is enough because the program's name stands before the argument and more detail
    // may follow the reason, as the allowed range does after "out of range".
    EXPECT_NE(program.Error().find(c.said), std::string::npos) << program.Error();
  }
}

}  // namespace
