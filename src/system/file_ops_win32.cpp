#include "system/file_ops.h"

#include <windows.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>

#include "system/native_handle_win32.h"

namespace velunor::file_ops {

namespace {

// Why the last call of this file failed on this thread, as an errno value.
thread_local int last_failure = 0;

// Records the system's error code of a failed call; returns false for the caller to return.
bool failed() {
    last_failure = errno_of_system_error(static_cast<int>(GetLastError()));
    return false;
}

}  // namespace

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

File::operator bool() const {
    return handle_ != kNoHandle;
}

bool File::flush_to_disk() {
    return (handle_ != kNoHandle && FlushFileBuffers(to_handle(handle_)) != 0) || failed();
}

void File::copy_permissions_from(const fs::path& /*model*/) {
    // A new file takes the access rights its folder passes on, as the old file did: there is
    // nothing to copy.
}

bool File::close() {
    const NativeHandle handle = std::exchange(handle_, kNoHandle);
    return handle == kNoHandle || CloseHandle(to_handle(handle)) != 0 || failed();
}

File File::create_new(const fs::path& path, Created& result) {
    File file;
    // Shared for reading and writing: SQLite opens the file again to write the database into
    // it. Not inherited by programs started from this one.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        failed();
        result = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Created::exists
                                                                             : Created::failed;
        return file;
    }
    file.handle_ = to_native(handle);
    result = Created::ok;
    return file;
}

std::string utf8_path(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

fs::path resolved_path(const fs::path& path) {
    // No access asked for: the handle only names the file (or folder, with backup semantics).
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        length = GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < name.size()) {
            break;
        }
        name.resize(length + 1);  // too small: length is the size needed
    }
    CloseHandle(handle);
    if (length == 0 || length >= name.size()) {
        return {};
    }
    name.resize(length);
    // The name comes as \\?\C:\... or \\?\UNC\server\...: back to the plain forms.
    if (name.starts_with(L"\\\\?\\UNC\\")) {
        name = L"\\\\" + name.substr(8);
    } else if (name.starts_with(L"\\\\?\\")) {
        name = name.substr(4);
    }
    return fs::path(name);
}

FileIdentity file_identity(const fs::path& path) {
    // No access asked for: the file's information can be read whatever its access rights.
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    CloseHandle(handle);
    if (!known) {
        return {};
    }
    const bool regular = disk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const auto wide = [](DWORD high, DWORD low) {
        return (static_cast<uint64_t>(high) << 32) | static_cast<uint64_t>(low);
    };
    return FileIdentity{
        .kind = regular ? FileIdentity::Kind::regular : FileIdentity::Kind::other,
        .device = info.dwVolumeSerialNumber,
        .index = wide(info.nFileIndexHigh, info.nFileIndexLow),
        .size = wide(info.nFileSizeHigh, info.nFileSizeLow),
        .modified = static_cast<int64_t>(
            wide(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)),
    };
}

bool may_read(const fs::path& path) {
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return GetLastError() != ERROR_ACCESS_DENIED;
    }
    CloseHandle(handle);
    return true;
}

bool replace_file(const fs::path& from, const fs::path& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
        0) {
        return true;
    }
    failed();
    // A folder in the way reads as access denied; say what it is.
    const DWORD attributes = GetFileAttributesW(to.c_str());
    if (last_failure == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        last_failure = EISDIR;
    }
    return false;
}

bool hard_link(const fs::path& from, const fs::path& to, bool& exists) {
    const bool linked = CreateHardLinkW(to.c_str(), from.c_str(), nullptr) != 0;
    const DWORD error = linked ? ERROR_SUCCESS : GetLastError();
    if (!linked) {
        failed();
    }
    exists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    return linked;
}

bool sync_directory(const fs::path& /*dir*/) {
    // MOVEFILE_WRITE_THROUGH has put the rename on the disk before replace_file returned.
    return true;
}

int32_t current_process_id() {
    return static_cast<int32_t>(GetCurrentProcessId());
}

bool process_has_ended(int32_t pid) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // No such process. A process of another user that may not be opened is taken to live.
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    // A process that has ended but whose handle someone still holds is signalled.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

int last_error() {
    return last_failure;
}

int errno_of_system_error(int code) {
    switch (static_cast<DWORD>(code)) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        default:
            return EIO;
    }
}

fs::path make_private_directory(const fs::path& parent, const std::string& prefix) {
    // A directory made in the user's own temporary folder inherits its access rights, which
    // keep other users out.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 8; ++i) {
            name += kLetters[pick(random)];
        }
        fs::path dir = parent / name;
        if (CreateDirectoryW(dir.c_str(), nullptr) != 0) {
            return dir;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return {};
        }
    }
    return {};
}

}  // namespace velunor::file_ops
