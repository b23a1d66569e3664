// Where data.db lives.
#pragma once

#include <filesystem>

namespace velunor {

// The directory that holds the running executable.
std::filesystem::path executable_directory();

// The directory `cmake --install` puts the program in, as configured for this build.
std::filesystem::path install_bin_directory();

// executable_dir when data.db there can be written and replaced (a probe file is created and
// renamed in the folder data.db really lives in, and a data.db of another user in a sticky folder
// counts as not replaceable) and it is not a directory installed programs live in (the
// system's bin directories and install_bindir); else the per-user data directory
// ($XDG_DATA_HOME/velunor, by default ~/.local/share/velunor), created on demand. An installed
// copy thus never writes beside itself, not even when root can write there. On Windows:
// executable_dir when a file can be made and renamed there, data.db there is not a folder, and it
// is not inside Program Files or the per-user program folder %LOCALAPPDATA%\Programs (which an
// uninstall removes); else user_data_directory(), created on demand.
std::filesystem::path find_run_directory(const std::filesystem::path& executable_dir,
                                         const std::filesystem::path& install_bindir);

// The same, with this build's install_bin_directory().
std::filesystem::path find_run_directory(const std::filesystem::path& executable_dir);

// $XDG_DATA_HOME/velunor when that variable holds an absolute path, else
// ~/.local/share/velunor; empty when there is no home directory. On Windows
// %LOCALAPPDATA%\Velunor, empty when that variable is not set. Not created here.
std::filesystem::path user_data_directory();

// Where the lists are read from at start: run_dir, unless the program had to move away from
// executable_dir and run_dir holds no data.db yet while executable_dir does. Then that file is
// read once and the lists are saved into run_dir from then on; the file itself is left alone.
std::filesystem::path find_load_directory(const std::filesystem::path& run_dir,
                                          const std::filesystem::path& executable_dir);

}  // namespace velunor
