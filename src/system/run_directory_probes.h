// What each system's run directory code (run_directory_posix.cpp, run_directory_win32.cpp)
// answers about a folder, for the choice of the run directory that both share (run_directory.cpp).
#pragma once

#include <filesystem>

namespace velunor {

// Whether dir is a folder installed programs live in, or install_bindir itself.
bool is_install_directory(const std::filesystem::path& dir,
                          const std::filesystem::path& install_bindir);

// Whether a save in dir can put a new data.db in place.
bool can_replace_data_file(const std::filesystem::path& dir);

}  // namespace velunor
