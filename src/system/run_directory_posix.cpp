#include "system/run_directory.h"
#include "system/run_directory_probes.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#ifndef VELUNOR_INSTALL_BINDIR
#define VELUNOR_INSTALL_BINDIR ""
#endif

namespace velunor {

namespace fs = std::filesystem;

namespace {

// The home directory: $HOME, else the password database's entry for this user.
fs::path home_directory() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once at start-up, nothing sets the environment.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 &&
        result != nullptr && result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return {};
}

}  // namespace

// Whether dir is where installed programs live: the given install directory or one of the
// system's bin directories, under whatever name (a symbolic link, a trailing slash) it is given.
bool is_install_directory(const fs::path& dir, const fs::path& install_bindir) {
    static constexpr const char* kSystemBinDirectories[] = {
        "/bin",           "/sbin",           "/usr/bin",   "/usr/sbin",
        "/usr/local/bin", "/usr/local/sbin", "/usr/games", "/usr/local/games",
    };
    const auto same = [&dir](const fs::path& other) {
        std::error_code ec;
        return !other.empty() && fs::equivalent(dir, other, ec) && !ec;
    };
    return same(install_bindir) ||
           std::ranges::any_of(kSystemBinDirectories,
                               [&same](const char* system) { return same(system); });
}

namespace {

// Whether a program of this user can make a new file in dir and rename it there: the file is
// created, renamed and removed.
bool can_create_and_rename(const fs::path& dir) {
    const std::string base = (dir / ".velunor-probe-").string() + std::to_string(getpid());
    const std::string created = base + "-a";
    const std::string renamed = base + "-b";
    const int fd = open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    close(fd);
    if (rename(created.c_str(), renamed.c_str()) != 0) {
        unlink(created.c_str());
        return false;
    }
    unlink(renamed.c_str());
    return true;
}

}  // namespace

// Whether a save in dir can put a new data.db in place: in the folder the data file really
// lives in (through symbolic links), a file can be created and renamed, and an existing data
// file can be replaced, which a sticky folder allows only to the owner of the file or of the
// folder (and to root).
bool can_replace_data_file(const fs::path& dir) {
    if (dir.empty() || access(dir.c_str(), W_OK | X_OK) != 0) {
        return false;
    }
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(dir / "data.db", ec);
    if (ec) {
        return false;
    }
    const fs::path folder = target.parent_path();
    if (!can_create_and_rename(folder)) {
        return false;
    }
    struct stat file {};
    if (lstat(target.c_str(), &file) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(file.st_mode)) {
        return false;
    }
    struct stat folder_stat {};
    if (stat(folder.c_str(), &folder_stat) != 0) {
        return false;
    }
    const uid_t me = geteuid();
    return (folder_stat.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me ||
           folder_stat.st_uid == me;
}

fs::path user_data_directory() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once at start-up, nothing sets the environment.
    if (const char* data_home = std::getenv("XDG_DATA_HOME");
        data_home != nullptr && data_home[0] == '/') {
        return fs::path(data_home) / "velunor";
    }
    const fs::path home = home_directory();
    if (home.empty()) {
        return {};
    }
    return home / ".local" / "share" / "velunor";
}

fs::path install_bin_directory() {
    return VELUNOR_INSTALL_BINDIR;
}

fs::path executable_directory() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        return fs::current_path(ec);
    }
    return exe.parent_path();
}

}  // namespace velunor
