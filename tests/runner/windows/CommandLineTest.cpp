// The arguments the application receives, and their UTF-8 form.
#include "runner/windows/CommandLine.h"

#include <gtest/gtest.h>

namespace brevlin::runner {
namespace {

// One unpaired surrogate empties the whole result: the valid letters around it are dropped too,
// and no replacement character appears.
TEST(Utf8FromUtf16, ConvertsValidTextAndEmptiesTheRest) {
    struct Case {
        const wchar_t *text;
        std::string utf8;
        const char *what;
    };
    // Some expected literals are split before an "e" because a hex escape would otherwise take
    // that letter as another digit.
    const Case cases[] = {
        {nullptr, "", "no text"},
        {L"", "", "empty text"},
        {L"plain", "plain", "ASCII"},
        {L"Gr\u00fc\u00dfe \u20ac", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac", "two- and three-byte letters"},
        {L"\U0001F3AC", "\xf0\x9f\x8e\xac", "a surrogate pair"},
        {L"a\xD800" L"b", "", "a lone high surrogate"},
        {L"\xDC00", "", "a lone low surrogate"},
        {L"\xDC00\xD800", "", "a pair in the wrong order"},
    };
    for (const auto &c : cases) EXPECT_EQ(utf8FromUtf16(c.text), c.utf8) << c.what;
}

// The program name is dropped even when it is a quoted path with blanks, and a quoted argument
// arrives as one entry without its quotes.
TEST(CommandLineArguments, SplitsByTheShellRulesWithoutTheProgramName) {
    struct Case {
        const wchar_t *commandLine;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {L"brevlin.exe", {}},
        {L"\"C:\\Program Files\\Brevlin\\brevlin.exe\"", {}},
        {L"brevlin.exe plain \"with blank\"", {"plain", "with blank"}},
        {L"brevlin.exe \"Gr\u00fc\u00dfe\"", {"Gr\xc3\xbc\xc3\x9f" "e"}},
        // Only the invalid one is emptied; the others keep their places.
        {L"brevlin.exe first a\xD800 last", {"first", "", "last"}},
    };
    for (const auto &c : cases) {
        // The message goes through the same conversion, so for the row with the lone surrogate it
        // prints as empty.
        EXPECT_EQ(argumentsFromCommandLine(c.commandLine), c.arguments)
            << utf8FromUtf16(c.commandLine);
    }
}

}  // namespace
}  // namespace brevlin::runner
