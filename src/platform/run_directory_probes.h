// What each platform's run directory code answers about a folder, for the choice of the run
// directory that both platforms share (run_directory_choice.cpp).
#pragma once

#include <filesystem>

namespace velunor {

// Whether dir is a folder installed programs live in, or install_bindir itself.
bool is_install_directory(const std::filesystem::path& dir,
                          const std::filesystem::path& install_bindir);

// Whether a save in dir can put a new data.db in place.
bool can_replace_data_file(const std::filesystem::path& dir);

}  // namespace velunor
