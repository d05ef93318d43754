/*
 * Splits a wide command line and converts each argument after the program name to UTF-8.
 */
#include "runner/windows/CommandLine.h"

#include <windows.h>
#include <shellapi.h>

namespace brevlin::runner {

std::vector<std::string> commandLineArguments() { return argumentsFromCommandLine(GetCommandLineW()); }

std::vector<std::string> argumentsFromCommandLine(const wchar_t *commandLine) {
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(commandLine, &count);
    if (!argv) return {};
    std::vector<std::string> arguments;
    // A failed conversion still adds an empty text, so later arguments keep their positions.
    for (int i = 1; i < count; ++i) arguments.push_back(utf8FromUtf16(argv[i]));
    LocalFree(argv);
    return arguments;
}

std::string utf8FromUtf16(const wchar_t *text) {
    if (!text) return {};
    // The length counts the terminating null; a lone surrogate makes it 0.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    // For the text "é" the length is 3, two bytes and the null; the string gets 2, and the second
    // call writes the null onto its terminator.
    std::string utf8(static_cast<size_t>(length - 1), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8.data(), length, nullptr, nullptr);
    if (written != length) return {};
    return utf8;
}

}  // namespace brevlin::runner
