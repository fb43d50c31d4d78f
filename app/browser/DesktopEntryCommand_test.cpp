// The command a desktop entry's Exec line makes for one file, as a table of lines as desktop
// files write them.
#include "DesktopEntryCommand.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"

namespace kc {
namespace {

const QString kFile = "/tmp/kc/My File%.txt";
const QString kFileUrl = "file:///tmp/kc/My%20File%25.txt";

TEST(DesktopEntryCommandTest, ExpandsTheFieldCodesByTheQuotingRules) {
  const struct {
    const char* exec;
    std::optional<QStringList> command;
  } cases[] = {
      {"editor %f", QStringList{"editor", kFile}},
      {"editor --new-window %F", QStringList{"editor", "--new-window", kFile}},
      {"viewer %u", QStringList{"viewer", kFileUrl}},
      {"viewer %U", QStringList{"viewer", kFileUrl}},
      {"viewer --open=%u", QStringList{"viewer", "--open=" + kFileUrl}},
      {"  spaced\targs   %f  ", QStringList{"spaced", "args", kFile}},
      // The other codes go, and an argument made only of them goes too.
      {"app %i %c %k %d %D %n %N %v %m %f", QStringList{"app", kFile}},
      {"app --x=%k %f", QStringList{"app", "--x=", kFile}},
      {"app 100%% %f", QStringList{"app", "100%", kFile}},
      // No file code: the file comes last.
      {"player --play", QStringList{"player", "--play", kFile}},
      // Quotes group an argument; inside them a backslash escapes " ` $ and \.
      {R"("/opt/My App/run" %f)", QStringList{"/opt/My App/run", kFile}},
      {R"(sh -c "echo \"\$1\" \`x\`" sh %f)", QStringList{"sh", "-c", "echo \"$1\" `x`", "sh", kFile}},
      {R"(app "" %f)", QStringList{"app", "", kFile}},
      {R"(app "a"b"c d" %f)", QStringList{"app", "abc d", kFile}},
      // The file's string escapes come first: "\s" a space, "\\\\" one literal backslash in quotes.
      {R"("my\sapp" %f)", QStringList{"my app", kFile}},
      {R"(my\sapp %f)", QStringList{"my", "app", kFile}},
      {R"(app "back\\\\slash" %f)", QStringList{"app", "back\\slash", kFile}},
      {R"(app "a\\"b" %f)", QStringList{"app", "a\"b", kFile}},
      // Nothing to run.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"%i", std::nullopt},
      {R"(app "unclosed %f)", std::nullopt},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.exec);
    EXPECT_EQ(desktopEntryCommand(QString::fromUtf8(each.exec), kFile), each.command);
  }
}

}  // namespace
}  // namespace kc
