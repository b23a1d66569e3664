#include "platform/win32/system_library.h"

namespace velunor::win32 {

FARPROC system_function(const wchar_t* dll, const char* name) {
    HMODULE module = GetModuleHandleW(dll);
    if (module == nullptr) {
        module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    return module == nullptr ? nullptr : GetProcAddress(module, name);
}

}  // namespace velunor::win32
