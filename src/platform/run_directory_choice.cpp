// The choice of the folder data.db lives in, the same on every platform; the probes it asks
// are each platform's own.
#include <system_error>

#include "platform/run_directory.h"
#include "platform/run_directory_probes.h"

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

}  // namespace velunor
