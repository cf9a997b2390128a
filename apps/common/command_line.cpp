/*
 * Walks the arguments once, left to right, matching each option by exact spelling and applying it
 * at once. Options ahead of a faulty one have therefore already taken effect when parsing fails.
 */
#include "apps/common/command_line.h"

namespace ketrel2 {

namespace {

const TCommandOption* Find(const std::vector<TCommandOption>& options, const std::string& name) {
  for (const TCommandOption& option : options)
    for (const std::string& spelling : option.Names)
      if (spelling == name) return &option;
  return nullptr;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, const std::vector<TCommandOption>& options,
                      std::vector<std::string>& operands, std::string& error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The size test makes an empty argument and a lone "-" operands.
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = argument.find('=');
    // Without "=", equals is npos and substr keeps the whole argument; "--up=z" gives "--up".
    const std::string name = argument.substr(0, equals);
    const TCommandOption* option = Find(options, name);
    if (option == nullptr) {
      error = "unknown option " + name;
      return false;
    }
    std::string value;
    if (option->TakesValue) {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like, even "--"; advancing i keeps the loop
        // from parsing it again.
        value = arguments[++i];
      } else {
        error = name + " needs a value";
        return false;
      }
    } else if (equals != std::string::npos) {
      error = name + " takes no value";
      return false;
    }
    if (!option->Apply(value, error)) return false;
  }
  return true;
}

std::vector<std::string> ArgumentsOf(int argc, char** argv) {
  std::vector<std::string> arguments;
  // Starting at 1 also gives an empty list when argc is 0.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace ketrel2
