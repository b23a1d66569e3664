/*
 * Chooses where data.db is loaded from: the executable's directory only when it holds data.db, the
 * run directory has none, and the two differ.
 */
#include "platform/run_directory.h"

#include <system_error>

namespace velunor {

namespace fs = std::filesystem;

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
