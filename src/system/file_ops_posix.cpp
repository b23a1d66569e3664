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
        fchmod(descriptor(handle_), old_stat.st_mode & 07777);
    }
}

bool File::close() {
    const NativeHandle handle = std::exchange(handle_, kNoHandle);
    return handle == kNoHandle || ::close(descriptor(handle)) == 0;
}

File File::create_new(const fs::path& path, Created& result) {
    File file;
    file.handle_ = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    result = file ? Created::ok : errno == EEXIST ? Created::exists : Created::failed;
    return file;
}

std::string utf8_path(const fs::path& path) {
    return path.native();
}

bool replace_file(const fs::path& from, const fs::path& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool hard_link(const fs::path& from, const fs::path& to, bool& exists) {
    const bool linked = link(from.c_str(), to.c_str()) == 0;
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
    return kill(pid, 0) == -1 && errno == ESRCH;
}

int last_error() {
    return errno;
}

int errno_of_system_error(int code) {
    return code;
}

fs::path make_private_directory(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

}  // namespace velunor::file_ops
