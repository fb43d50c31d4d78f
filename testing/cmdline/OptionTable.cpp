/*
 * Turns argv into writes to variables the program has bound beforehand. Add stores options that
 * each carry a reader, Parse finds the option for an argument and runs its reader, and the
 * functions at the end build those readers. A reader stores the value and answers with an empty
 * string, or answers with a reason and leaves its target alone. The readers hold references, so
 * the targets must still exist when Parse runs.
 */
#include "OptionTable.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace cmdline {

OptionTable::OptionTable(std::string program, std::string synopsis, std::string notes)
    : program_(std::move(program)), synopsis_(std::move(synopsis)), notes_(std::move(notes)) {}

void OptionTable::Add(Option option) { options_.push_back(std::move(option)); }

void OptionTable::Refuse(const std::string& reason) { error_ = program_ + ": " + reason; }

OptionTable::Outcome OptionTable::Parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--help" || name == "-h") return Outcome::Help;
    const Option* option = nullptr;
    // The scan goes on after a match, so of two options with the same name the one added last
    // wins.
    for (const Option& candidate : options_)
      if (candidate.name == name) option = &candidate;
    if (!option) {
      Refuse(name + ": unknown option (--help lists them)");
      return Outcome::Refused;
    }
    // A switch consumes no further argument, and its reader's answer is ignored.
    if (option->valueName.empty()) {
      option->read("");
      continue;
    }
    if (i + 1 >= argc) {
      Refuse(name + ": needs a value (" + option->valueName + ")");
      return Outcome::Refused;
    }
    // The next argument is the value whatever it looks like: "--bytes -1" hands "-1" to the
    // reader, and a "--help" in this place is a value too.
    const std::string value = argv[++i];
    const std::string why = option->read(value);
    if (!why.empty()) {
      Refuse(name + " " + value + ": " + why);
      return Outcome::Refused;
    }
  }
  return Outcome::Run;
}

std::string OptionTable::Help() const {
  std::ostringstream help;
  help << "usage: " << program_ << " " << synopsis_ << "\n\noptions:\n";
  for (const Option& option : options_) {
    help << "  " << option.name << (option.valueName.empty() ? "" : " " + option.valueName) << "\n      "
         << option.meaning;
    if (!option.defaultText.empty()) help << " (default: " << option.defaultText << ")";
    help << "\n";
  }
  help << "  --help, -h\n      prints this help and exits\n";
  if (!notes_.empty()) help << "\n" << notes_;
  return help.str();
}

ValueReader Unsigned(uint64_t& target, uint64_t min, uint64_t max) {
  return [&target, min, max](const std::string& text) -> std::string {
    const std::string range = "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    // Digits are checked first because strtoull also takes leading blanks and a sign, and would
    // wrap "-1" to a huge number.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return "not " + range;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < min || value > max) return "out of range: " + range;
    target = value;
    return "";
  };
}

ValueReader Port(uint16_t& target, bool allowZero) {
  return [&target, allowZero](const std::string& text) -> std::string {
    uint64_t value = 0;
    // The number goes into a local first, so 99999 is refused before the narrowing cast and the
    // target keeps its default.
    if (!Unsigned(value, allowZero ? 0 : 1, 65535)(text).empty())
      return std::string("not a port (") + (allowZero ? "0" : "1") + " to 65535)";
    target = static_cast<uint16_t>(value);
    return "";
  };
}

ValueReader Text(std::string& target) {
  return [&target](const std::string& text) -> std::string {
    target = text;
    return "";
  };
}

ValueReader Switch(bool& target) {
  return [&target](const std::string&) -> std::string {
    target = true;
    return "";
  };
}

ValueReader ReadableFile(std::string& target) {
  return [&target](const std::string& text) -> std::string {
    // Opening the file is the whole test; the target receives the path, not the contents.
    std::ifstream file(text);
    if (!file) return std::string("cannot read the file (") + std::strerror(errno) + ")";
    target = text;
    return "";
  };
}

}  // namespace cmdline
