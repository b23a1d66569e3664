#include "system/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace velunor {

InstanceLock::InstanceLock(const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / kInstanceLockFileName;
    // Close-on-exec: a program started from this one must not inherit, and so keep, the lock.
    int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 && errno == EACCES) {
        // A lock file of another owner can still be locked through a read-only descriptor.
        fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
        return;
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        file_ = fd;
        state_ = State::held;
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::held_elsewhere : State::unavailable;
    close(fd);
}

InstanceLock::~InstanceLock() {
    // Closing the only descriptor of the open file releases the lock. The file stays: removing
    // it here would let a program that opened it a moment ago lock a file nobody else can see.
    if (file_ != kNoHandle) {
        close(static_cast<int>(file_));
    }
}

}  // namespace velunor
