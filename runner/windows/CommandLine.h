#pragma once
// The process's command-line arguments as the application receives them: UTF-8 texts, split by
// the Windows shell's rules, without the program name.

#include <string>
#include <vector>

namespace brevlin::runner {

// The arguments of the process's own command line.
std::vector<std::string> commandLineArguments();
// The arguments of `commandLine` (a whole command line, program name first). Empty when it
// cannot be split; an argument that is not valid UTF-16 is kept as an empty text.
std::vector<std::string> argumentsFromCommandLine(const wchar_t *commandLine);
// `text` (null-terminated, or null) in UTF-8; empty for null, empty or invalid UTF-16.
std::string utf8FromUtf16(const wchar_t *text);

}  // namespace brevlin::runner
