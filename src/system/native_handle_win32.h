// NativeHandle and the HANDLE it holds, for the Windows sources of this folder.
#pragma once

#include <windows.h>

#include "system/native_handle.h"

namespace velunor {

inline HANDLE to_handle(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

inline NativeHandle to_native(HANDLE handle) {
    return reinterpret_cast<NativeHandle>(handle);
}

}  // namespace velunor
