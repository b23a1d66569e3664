/*
 * The Linux forms of the file_ops calls. Each maps onto one or two system calls and leaves errno
 * as the failure's reason, which last_error returns unchanged. File owns one descriptor: moving it
 * hands the descriptor on, and closing or destroying it releases it once. create_new with
 * flush_to_disk, replace_file and sync_directory are the steps a save can take to write a new file
 * and rename it into place.
 */
#include "system/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace velunor::file_ops {

namespace {

// The descriptor a NativeHandle holds here.
int descriptor(NativeHandle handle) {
    return static_cast<int>(handle);
}

}  // namespace

// The moved-from object keeps kNoHandle, so its destructor closes nothing.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

File::operator bool() const {
    return handle_ != kNoHandle;
}

bool File::flush_to_disk() {
    return handle_ != kNoHandle && fsync(descriptor(handle_)) == 0;
}

void File::copy_permissions_from(const fs::path& model) {
    struct stat old_stat {};
    if (handle_ != kNoHandle && stat(model.c_str(), &old_stat) == 0 && S_ISREG(old_stat.st_mode)) {
        // The owner always reads and writes the new file: without that, the save could not
        // write it, nor the next start read it.
        fchmod(descriptor(handle_), (old_stat.st_mode & 07777) | S_IRUSR | S_IWUSR);
    }
}

bool File::close() {
    const NativeHandle handle = std::exchange(handle_, kNoHandle);
    // handle_ is cleared before closing, so a second call (the destructor after an explicit close)
    // returns true and closes no descriptor.
    return handle == kNoHandle || ::close(descriptor(handle)) == 0;
}

File File::create_new(const fs::path& path, Created& result) {
    File file;
    // O_EXCL with O_CREAT fails with EEXIST whenever the name exists, even as a dangling link; the
    // umask narrows 0666.
    file.handle_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    result = file ? Created::ok : errno == EEXIST ? Created::exists : Created::failed;
    return file;
}

std::string utf8_path(const fs::path& path) {
    // A Linux path is already a byte string and is passed as it is.
    return path.native();
}

fs::path resolved_path(const fs::path& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    fs::path result(resolved);
    std::free(resolved);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own allocation
    return result;
}

FileIdentity file_identity(const fs::path& path) {
    struct stat info {};
    // A failed stat gives the default identity, whose kind is missing.
    if (stat(path.c_str(), &info) != 0) {
        return {};
    }
    return FileIdentity{
        .kind = S_ISREG(info.st_mode) ? FileIdentity::Kind::regular : FileIdentity::Kind::other,
        .device = static_cast<uint64_t>(info.st_dev),
        .index = static_cast<uint64_t>(info.st_ino),
        .size = static_cast<uint64_t>(info.st_size),
        .modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
    };
}

bool may_read(const fs::path& path) {
    // Without blocking: a FIFO put in the file's place meanwhile must not hold the caller.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Any other failure counts as readable: ENOENT gives true.
        return errno != EACCES && errno != EPERM;
    }
    ::close(fd);
    return true;
}

bool replace_file(const fs::path& from, const fs::path& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool hard_link(const fs::path& from, const fs::path& to, bool& exists) {
    const bool linked = link(from.c_str(), to.c_str()) == 0;
    // exists is set only when link failed with EEXIST; errno stays for last_error.
    exists = !linked && errno == EEXIST;
    return linked;
}

bool sync_directory(const fs::path& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = fsync(fd) == 0;
    ::close(fd);
    return synced;
}

int32_t current_process_id() {
    return getpid();
}

bool process_has_ended(int32_t pid) {
    // Signal 0 only tests the process; EPERM (another user's process) counts as alive, so only
    // ESRCH means ended.
    return kill(pid, 0) == -1 && errno == ESRCH;
}

int last_error() {
    return errno;
}

int errno_of_system_error(int code) {
    return code;
}

fs::path make_private_directory(const fs::path& parent, const std::string& prefix) {
    // mkdtemp replaces the six X's in the buffer and makes the directory with mode 0700.
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

}  // namespace velunor::file_ops
