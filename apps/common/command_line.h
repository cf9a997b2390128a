// The command-line grammar every program of the project speaks:
//   PROGRAM [OPTION]... OPERAND...
// An option is "--name VALUE" or "--name=VALUE" when it takes a value, or
// "--name" alone when it does not; options and operands may come in any
// order; "--" ends the options (what follows is an operand, even when it
// starts with "-"); a lone "-" is an operand. A usage error (an unknown
// option, a missing value, a value given to an option that takes none, an
// invalid value) makes the program print what was wrong and its usage on
// standard error and exit with status 2.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ketrel2 {

// The exit status of a usage error.
constexpr int kUsageErrorStatus = 2;

struct TCommandOption {
  // "--name"; further spellings of the same option ("-h" for "--help").
  std::vector<std::string> Names;
  bool TakesValue = false;
  // Applies the option with its value (empty for one that takes none);
  // false with `error` set when the value is not valid.
  std::function<bool(const std::string& value, std::string& error)> Apply;
};

// Parses `arguments` (those after the program name) against `options`,
// applying each option in the order given and collecting the operands.
// False on a usage error, with `error` saying what was wrong.
bool ParseCommandLine(const std::vector<std::string>& arguments, const std::vector<TCommandOption>& options,
                      std::vector<std::string>& operands, std::string& error);

// The arguments of main() after the program name.
std::vector<std::string> ArgumentsOf(int argc, char** argv);

}  // namespace ketrel2
