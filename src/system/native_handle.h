// The system's handle of an open object, in a type both systems share: a file descriptor on
// Linux, a HANDLE on Windows, each held as an integer wide enough for either.
#pragma once

#include <cstdint>

namespace velunor {

using NativeHandle = std::intptr_t;

// No object open: -1, which is neither a descriptor nor a handle a successful open returns
// (on Windows it is INVALID_HANDLE_VALUE).
inline constexpr NativeHandle kNoHandle = -1;

}  // namespace velunor
