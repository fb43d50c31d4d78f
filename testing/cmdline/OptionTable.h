// The options of a small command-line program (the fake service, the API demo): each option with
// its meaning and default, read from argv and printed as the program's help, so that the help and
// the parsing cannot drift apart. A refused argument is named with the reason it was refused.
//
// Thread safety: none; a program builds and parses its table once, at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cmdline {

// Why `text` is refused as a value, or an empty string when it is taken.
using ValueReader = std::function<std::string(const std::string& text)>;

struct Option {
  std::string name;         // "--udm-port"
  std::string valueName;    // "N"; empty for a switch, which takes no value
  std::string meaning;      // what the option does
  std::string defaultText;  // what holds without it; empty when the option has no default
  ValueReader read;
};

class OptionTable {
 public:
  enum class Outcome { Run, Help, Refused };

  // `synopsis` is the help's first line after the program's name; `notes` follow the options.
  OptionTable(std::string program, std::string synopsis, std::string notes = "");

  void Add(Option option);
  // Reads every argument. Help: --help or -h was given. Refused: Error() names the argument.
  Outcome Parse(int argc, char** argv);

  // "<program>: <argument>: <reason>", for standard error.
  const std::string& Error() const { return error_; }
  // Records a refusal found after parsing (a missing or inconsistent option).
  void Refuse(const std::string& reason);
  std::string Help() const;

 private:
  std::string program_;
  std::string synopsis_;
  std::string notes_;
  std::vector<Option> options_;
  std::string error_;
};

// A whole decimal number in [min, max], written without a sign.
ValueReader Unsigned(uint64_t& target, uint64_t min, uint64_t max);
// A TCP port, 0 meaning "the kernel picks" where `allowZero`.
ValueReader Port(uint16_t& target, bool allowZero);
ValueReader Text(std::string& target);
// A switch: given, it sets `target`. Its option has no value name.
ValueReader Switch(bool& target);
// A file that can be opened for reading now.
ValueReader ReadableFile(std::string& target);

}  // namespace cmdline
