/*
 * Finds the folder of the running executable and turns an engine library path into the interface
 * its exported entry function returns.
 */
#include "runner/windows/EngineLibraryLoader.h"

namespace brevlin::runner {

std::wstring executableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L".";
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and on.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator);
}

EngineLibrary *loadEngineLibrary(const std::wstring &path, std::wstring &error) {
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        error = L"the engine library cannot be loaded: " + path + L" (error " + std::to_wstring(GetLastError()) + L")";
        return nullptr;
    }
    auto entry = reinterpret_cast<EngineLibraryEntry>(reinterpret_cast<void *>(GetProcAddress(module, kEngineLibrarySymbol)));
    EngineLibrary *library = entry ? entry() : nullptr;
    if (!library) {
        error = L"the engine library has no entry: " + path;
        FreeLibrary(module);
        return nullptr;
    }
    // The module handle is dropped without FreeLibrary, since the returned object's code lies in
    // that module.
    return library;
}

}  // namespace brevlin::runner
