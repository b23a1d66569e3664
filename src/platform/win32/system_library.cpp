#include "platform/win32/system_library.h"

#include <string>

namespace velunor::win32 {

FARPROC system_function(const wchar_t* dll, const char* name) {
    HMODULE module = GetModuleHandleW(dll);
    if (module == nullptr) {
        // By its full path in the system folder: a DLL of that name in the program's folder
        // (beside data.db, where anyone who can write the data can put one) is never loaded.
        std::wstring path(MAX_PATH, L'\0');
        const UINT length = GetSystemDirectoryW(path.data(), static_cast<UINT>(path.size()));
        if (length == 0 || length >= path.size()) {
            return nullptr;
        }
        path.resize(length);
        path += L'\\';
        path += dll;
        module = LoadLibraryW(path.c_str());
    }
    return module == nullptr ? nullptr : GetProcAddress(module, name);
}

}  // namespace velunor::win32
