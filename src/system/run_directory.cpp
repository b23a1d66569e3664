// The choice of the folder data.db lives in, and of the folder the lists are first read from:
// the same on every system. The probes it asks are each system's own (run_directory_*.cpp).
#include "system/run_directory.h"

#include <system_error>

#include "system/run_directory_probes.h"

namespace velunor {

namespace fs = std::filesystem;

fs::path find_run_directory(const fs::path& executable_dir) {
    return find_run_directory(executable_dir, install_bin_directory());
}

fs::path find_run_directory(const fs::path& executable_dir, const fs::path& install_bindir) {
    if (!executable_dir.empty() && !is_install_directory(executable_dir, install_bindir) &&
        can_replace_data_file(executable_dir)) {
        return executable_dir;
    }
    fs::path data_dir = user_data_directory();
    if (data_dir.empty()) {
        return executable_dir;
    }
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    return data_dir;
}

fs::path find_load_directory(const fs::path& run_dir, const fs::path& executable_dir) {
    std::error_code ec;
    if (run_dir.empty() || executable_dir.empty() || fs::equivalent(run_dir, executable_dir, ec) ||
        fs::exists(fs::symlink_status(run_dir / "data.db", ec)) ||
        !fs::exists(executable_dir / "data.db", ec)) {
        return run_dir;
    }
    return executable_dir;
}

}  // namespace velunor
