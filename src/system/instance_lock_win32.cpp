#include "system/instance_lock.h"

#include <windows.h>

#include "system/native_handle_win32.h"

namespace velunor {

namespace {

HANDLE open_lock_file(const std::filesystem::path& file, DWORD access) {
    // Not inherited: a program started from this one must not keep the lock. Every kind of
    // sharing is allowed, so that a second program gets as far as the lock itself.
    return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// LockFileEx on one byte of the lock file: the system releases it when the handle is closed,
// and when the process ends in any way, so a lock file left behind never keeps a later start out.
InstanceLock::InstanceLock(const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / kInstanceLockFileName;
    HANDLE handle = open_lock_file(file, GENERIC_READ | GENERIC_WRITE);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // A lock file that may not be written can still be locked through a read-only handle.
        handle = CreateFileW(file.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return;
    }
    OVERLAPPED at_start{};
    if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at_start) != 0) {
        file_ = to_native(handle);
        state_ = State::held;
        return;
    }
    state_ = GetLastError() == ERROR_LOCK_VIOLATION ? State::held_elsewhere : State::unavailable;
    CloseHandle(handle);
}

InstanceLock::~InstanceLock() {
    // Closing the handle releases the lock; the file stays, as on Linux.
    if (file_ != kNoHandle) {
        CloseHandle(to_handle(file_));
    }
}

}  // namespace velunor
