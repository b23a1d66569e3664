// The file system calls of the data file's save and load that differ between Linux and Windows.
// file_ops_posix.cpp and file_ops_win32.cpp give the two forms.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "system/native_handle.h"

namespace velunor::file_ops {

namespace fs = std::filesystem;

// An open file, closed when the object goes.
class File {
  public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    ~File() { close(); }

    explicit operator bool() const;
    // Forces what was written to this file (by any handle) onto the disk.
    bool flush_to_disk();
    // Gives the file the permissions of the regular file at `model`, when there is one.
    void copy_permissions_from(const fs::path& model);
    // Closes the file; false when closing reports an error.
    bool close();

    // The result of create_new.
    enum class Created { ok, exists, failed };
    // Makes a new, empty file at path; never opens one that exists.
    static File create_new(const fs::path& path, Created& result);

  private:
    NativeHandle handle_ = kNoHandle;
};

// The path as SQLite takes it: UTF-8.
std::string utf8_path(const fs::path& path);

// The absolute path the system itself reaches `path` by: every symbolic link followed and every
// `..` taken in the folder the system is in at that point (realpath on Linux, the final path of
// an open handle on Windows), so that a `..` after a linked folder leads where the kernel goes.
// Empty when `path` cannot be reached (it does not exist, or a link in it is dangling).
fs::path resolved_path(const fs::path& path);

// Which file a path names now, and in which state: enough to tell that another program
// replaced or wrote it (the device and file number on Linux, the volume and file index on
// Windows, with size and time of the last write). Links are followed.
struct FileIdentity {
    enum class Kind { missing, regular, other };  // other: a folder, FIFO, socket or device
    Kind kind = Kind::missing;
    uint64_t device = 0;
    uint64_t index = 0;
    uint64_t size = 0;
    int64_t modified = 0;  // in the system's own units
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity file_identity(const fs::path& path);

// Whether this user may open the regular file at path for reading: false only when the system
// refuses it for lack of permission.
bool may_read(const fs::path& path);

// Renames `from` to `to`, replacing `to` when it exists, in one step: a reader sees the one file
// or the other, never neither. On Windows the rename is written through to the disk.
bool replace_file(const fs::path& from, const fs::path& to);

// Gives the file `from` the second name `to`; `exists` is set when that name is taken.
bool hard_link(const fs::path& from, const fs::path& to, bool& exists);

// Makes a rename in dir reach the disk (on Windows the rename has done so already).
bool sync_directory(const fs::path& dir);

// This process's id, and whether the process of another id has ended.
int32_t current_process_id();
bool process_has_ended(int32_t pid);

// The errno value that stands for why the last call above failed on this thread (on Windows the
// system's error code, translated), so that a failed save is told in the same words on both
// systems.
int last_error();

// The errno value that stands for a system error code as SQLite reports it
// (sqlite3_system_errno): errno's own value on Linux, the system's error code on Windows.
int errno_of_system_error(int code);

// A new directory under parent that only this user can read, named prefix plus random letters;
// empty when none could be made.
fs::path make_private_directory(const fs::path& parent, const std::string& prefix);

}  // namespace velunor::file_ops
