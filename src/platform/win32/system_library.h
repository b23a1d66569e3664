// Functions of Windows' own DLLs that the program needs only now and then (the tray, a screen
// reader's queries): loaded at their first use rather than named in the import table, whose
// DLLs are all loaded and initialised before the program's first line runs.
#pragma once

#include <windows.h>

namespace velunor::win32 {

// The address of `name` in the system DLL `dll`, loaded from the system folder (never from the
// program's own folder) if it is not loaded yet; null when either is missing. The DLL stays
// loaded until the process ends.
FARPROC system_function(const wchar_t* dll, const char* name);

// The function `name` of `dll` as a pointer of type F, or null.
template <typename F>
F* system_function_as(const wchar_t* dll, const char* name) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
    return reinterpret_cast<F*>(reinterpret_cast<void (*)()>(system_function(dll, name)));
}

}  // namespace velunor::win32
