// brevlin.exe as the user starts it: from a folder of its own, with the stand-in engine library
// beside it (or without one), and its resources as Windows reads them.
#include "runner/windows/CommandLine.h"
#include "runner/windows/EngineLibraryLoader.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace brevlin::runner {
namespace {

using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

// Compared element by element with the plug-ins the program reports, so the order counts as much
// as the names, and a change to the program's list has to be repeated here.
const std::vector<std::string> kPluginOrder = {
    "deep_links",        "connectivity",      "firebase_core",   "protected_storage", "media_engine_libraries",
    "video_texture",     "screen_brightness", "screen_geometry", "url_launcher",      "window_manager",
};

std::wstring builtProgram() { return executableFolder() + L"\\brevlin.exe"; }

// A fresh folder holding brevlin.exe and, when asked, the stand-in engine library; removed
// with everything in it when the object goes.
class StagedProgram {
public:
    // The process id separates test programs running at the same time, and the counter separates
    // the folders made within one of them.
    explicit StagedProgram(bool withEngine) {
        static int counter = 0;
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"brevlin-program-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(++counter);
        CreateDirectoryW(folder.c_str(), nullptr);
        EXPECT_TRUE(CopyFileW(builtProgram().c_str(), (folder + L"\\brevlin.exe").c_str(), FALSE));
        if (withEngine) {
            const std::wstring engine = executableFolder() + L"\\standin\\" + kEngineLibraryFileName;
            EXPECT_TRUE(CopyFileW(engine.c_str(), (folder + L"\\" + kEngineLibraryFileName).c_str(), FALSE));
        }
    }
    // Deletes the files directly in the folder and then the folder itself. RemoveDirectoryW
    // succeeds only on an empty folder, so nothing staged here may create subfolders. The search
    // also returns the "." and ".." entries, on which DeleteFileW merely fails.
    ~StagedProgram() {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            do DeleteFileW((folder + L"\\" + entry.cFileName).c_str());
            while (FindNextFileW(search, &entry));
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
    std::wstring folder;
};

struct ProgramRun {
    DWORD exitCode = 0;
    std::string errors;
    // Filled from the report file: the first word of a line is the key, and the rest of each line
    // with that key is kept in file order.
    std::map<std::string, std::vector<std::string>> report;
    // A missing key gives an empty string, so a program that reported nothing fails on the
    // comparison instead of crashing the test.
    std::string first(const std::string &key) const {
        auto it = report.find(key);
        return it == report.end() || it->second.empty() ? std::string() : it->second.front();
    }
    std::vector<std::string> all(const std::string &key) const {
        auto it = report.find(key);
        return it == report.end() ? std::vector<std::string>() : it->second;
    }
};

// Starts the staged program, waits for its end and returns copies of all it left behind, so the
// folder may be removed afterwards. The environment is taken by value because the report path is
// added to it.
ProgramRun run(const std::wstring &folder, const std::wstring &arguments, Environment environment) {
    const std::wstring reportPath = folder + L"\\report.txt";
    environment.emplace_back(L"BREVLIN_STANDIN_REPORT", reportPath);
    // The child gets no environment block of its own and inherits this process's, so the variables
    // have to be set before it is created.
    for (const auto &[name, value] : environment) SetEnvironmentVariableW(name.c_str(), value.c_str());

    // Output goes to a file, not a pipe: wine may start its desktop process from the program,
    // which inherits the handles and would hold a pipe open past the program's end.
    const std::wstring errorsPath = folder + L"\\errors.txt";
    // Handing the file to the child takes both this inheritable handle and the TRUE for handle
    // inheritance in CreateProcessW. The sharing flags below let the test read the file even while
    // another process still has it open for writing.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE errors = CreateFileW(errorsPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = errors;
    startup.hStdError = errors;
    // The quotes keep a temporary path with blanks in one piece. CreateProcessW may write into the
    // command line, so it needs a modifiable string and not a literal.
    std::wstring commandLine = L"\"" + folder + L"\\brevlin.exe\"" + (arguments.empty() ? L"" : L" " + arguments);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &process);
    CloseHandle(errors);
    // A null value deletes the variable. Otherwise a switch set for one run, such as the one for
    // an engine without a view, would carry over to the next.
    for (const auto &entry : environment) SetEnvironmentVariableW(entry.first.c_str(), nullptr);

    ProgramRun result;
    if (!started) {
        ADD_FAILURE() << "brevlin.exe did not start";
        return result;
    }
    // After a timeout the process is ended with 99, a code that matches neither of the expected
    // results 0 and 1. Termination is asynchronous, hence the second wait before the exit code is
    // read.
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "brevlin.exe did not end within 30 s";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::ifstream errorsFile(errorsPath.c_str(), std::ios::binary);
    result.errors.assign(std::istreambuf_iterator<char>(errorsFile), std::istreambuf_iterator<char>());

    std::ifstream report(reportPath.c_str(), std::ios::binary);
    for (std::string line; std::getline(report, line);) {
        // Only the first blank separates: "argument with blank" becomes the key "argument" and the
        // value "with blank". A line without any blank is stored with an empty value.
        const auto blank = line.find(' ');
        result.report[line.substr(0, blank)].push_back(blank == std::string::npos ? "" : line.substr(blank + 1));
    }
    return result;
}

TEST(Program, RunsTheApplicationInItsWindowAndExitsZeroWhenItCloses) {
    struct Case {
        const char *what;
        std::wstring dpi;
        std::wstring arguments;
        std::vector<std::string> received;
        std::string window;  // left top right bottom
    };
    // The window is placed at 10, 10 with a size of 1280 by 720, all scaled by DPI / 96. At 144
    // the factor is 1.5: the corner is 15, 15 and the size 1920 by 1080, so the far corner is
    // 1935, 1095.
    const Case cases[] = {
        {"100 % with arguments", L"96", L"plain \"with blank\" Gr\u00fc\u00dfe",
         {"plain", "with blank", "Gr\xc3\xbc\xc3\x9f" "e"}, "10 10 1290 730"},
        {"150 % without arguments", L"144", L"", {}, "15 15 1935 1095"},
    };
    for (const auto &c : cases) {
        // The temporary lives to the end of this statement, so the folder exists for the whole run
        // and is deleted before the checks, which use only the copied results.
        const ProgramRun r = run(StagedProgram(true).folder, c.arguments, {{L"BREVLIN_STANDIN_DPI", c.dpi}});
        EXPECT_EQ(r.exitCode, 0u) << c.what << ": " << r.errors;
        EXPECT_EQ(r.all("argument"), c.received) << c.what;
        EXPECT_EQ(r.first("window"), c.window) << c.what;
        EXPECT_EQ(r.first("view"), r.first("client")) << c.what << ": the engine's view is the client area";
        EXPECT_EQ(r.first("title"), "Brevlin") << c.what;
        EXPECT_EQ(r.all("plugin"), kPluginOrder) << c.what;
        EXPECT_EQ(r.first("assets"), "data\\assets") << c.what;
        EXPECT_EQ(r.first("icu"), "data\\icudtl.dat") << c.what;
        EXPECT_EQ(r.first("aot"), "data\\app.dll") << c.what;
        EXPECT_EQ(r.first("visible-before-frame"), "0") << c.what;
        EXPECT_EQ(r.first("visible-after-frame"), "1") << c.what;
        EXPECT_EQ(r.first("apartment"), "sta") << c.what << ": COM on the UI thread";
    }
}

TEST(Program, ExitsOneWhenTheEngineCannotStart) {
    struct Case {
        const char *what;
        bool withEngine;
        Environment environment;
        const char *message;
    };
    // The two rows fail at different stages, loading the library and creating the window. Both
    // exit with 1, so the message has to tell them apart.
    const Case cases[] = {
        {"no engine library", false, {}, "the engine library cannot be loaded"},
        {"an engine without a view", true, {{L"BREVLIN_STANDIN_NO_VIEW", L"1"}}, "cannot be created"},
    };
    for (const auto &c : cases) {
        const ProgramRun r = run(StagedProgram(c.withEngine).folder, L"plain", c.environment);
        EXPECT_EQ(r.exitCode, 1u) << c.what;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.what << ": " << r.errors;
    }
}

class ProgramResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Mapped as data, the program is not executed and its imports are not resolved; only its
        // resources become readable.
        module = LoadLibraryExW(builtProgram().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when the assertion in SetUp failed, so the handle may be null here.
        if (module) FreeLibrary(module);
    }
    // Returns the raw bytes with their exact size, since binary resources contain zeros. A
    // resource that is not found gives an empty string.
    std::string resource(const wchar_t *type, int id) {
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
        if (!found) return {};
        const auto *data = static_cast<const char *>(LockResource(LoadResource(module, found)));
        return std::string(data, SizeofResource(module, found));
    }
    HMODULE module = nullptr;
};

TEST_F(ProgramResources, IsA64BitWindowsGuiProgram) {
    std::ifstream file(builtProgram().c_str(), std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(image.data());
    // The offset of the NT headers comes from the file itself, so it is checked against the file
    // size before anything is read through it.
    ASSERT_LT(static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), image.size());
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(image.data() + dos->e_lfanew);
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI) << "a console would open with the program";
}

TEST_F(ProgramResources, IconHasTenSizes) {
    const std::string group = resource(RT_GROUP_ICON, 101);
    ASSERT_GE(group.size(), 6u);
    const auto *bytes = reinterpret_cast<const unsigned char *>(group.data());
    // An icon group has a 6-byte header, with the count in bytes 4 and 5, low byte first, followed
    // by 14 bytes per icon. Ten icons make 6 + 14 * 10 = 146 bytes.
    const int count = bytes[4] | bytes[5] << 8;
    ASSERT_EQ(group.size(), 6u + 14u * count);
    std::vector<int> sizes;
    // The width is stored in one byte, which cannot hold 256, so the format writes 0 for it.
    for (int i = 0; i < count; ++i) sizes.push_back(bytes[6 + 14 * i] ? bytes[6 + 14 * i] : 256);
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 96, 128, 256}));
}

TEST_F(ProgramResources, ManifestAsksForPerMonitorV2AsTheInvokerOnWindows10) {
    const std::string manifest = resource(RT_MANIFEST, 1);
    // The pieces are searched for separately, so layout and order in the manifest are free. The
    // first one is left open to allow attributes inside the tag.
    for (const char *part : {"<dpiAwareness", ">PerMonitorV2</dpiAwareness>", "level=\"asInvoker\"",
                             "uiAccess=\"false\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part << " in\n" << manifest;
}

TEST_F(ProgramResources, VersionBlockNamesTheProductAndItsVersion) {
    const std::wstring path = builtProgram();
    DWORD unused = 0;
    std::vector<char> block(GetFileVersionInfoSizeW(path.c_str(), &unused));
    // The size is 0 for a program without version information, which leaves the block empty and
    // ends the test here.
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    auto text = [&](const wchar_t *name) {
        wchar_t *value = nullptr;
        UINT length = 0;
        // Strings are filed under language and code page, here 0409 (US English) and 04e4 (1252).
        // A block written for another pair gives empty strings. The value found points into the
        // block, so it is converted to a string of its own before returning.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void **>(&value), &length)) return std::string();
        return utf8FromUtf16(value);
    };
    EXPECT_EQ(text(L"FileVersion"), BREVLIN_VERSION_TEXT);
    EXPECT_EQ(text(L"ProductVersion"), BREVLIN_VERSION_TEXT);
    EXPECT_EQ(text(L"ProductName"), "Brevlin");
    EXPECT_EQ(text(L"FileDescription"), "Brevlin");
    EXPECT_EQ(text(L"InternalName"), "brevlin");
    EXPECT_EQ(text(L"OriginalFilename"), "brevlin.exe");
    EXPECT_FALSE(text(L"CompanyName").empty());
    EXPECT_FALSE(text(L"LegalCopyright").empty());

    // The numeric version is the same four numbers: 1.0.2+7 is 1,0,2,7.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    // Each 32-bit half holds two numbers: for 1.0.2+7 the upper half is 0x00010000 and the lower
    // 0x00020007. The last number is joined with a plus sign to match the version text.
    std::ostringstream numbers;
    numbers << HIWORD(fixed->dwFileVersionMS) << '.' << LOWORD(fixed->dwFileVersionMS) << '.'
            << HIWORD(fixed->dwFileVersionLS) << '+' << LOWORD(fixed->dwFileVersionLS);
    EXPECT_EQ(numbers.str(), BREVLIN_VERSION_TEXT);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
}

}  // namespace
}  // namespace brevlin::runner
