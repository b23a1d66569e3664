// What both data file targets share: a fresh folder per input, the files written into it, the
// load, and the checks that hold for any input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunor::fuzz {

// The files of one input, by name ("data.db", "data.db-wal", ...), and their bytes.
using Files = std::vector<std::pair<std::string, std::string_view>>;

// Writes the files into a new empty folder, loads the lists from it and checks that the load
// neither crashed nor changed, removed or added a file (for a database in WAL mode SQLite may
// add its index, -shm, and an empty -wal) and that every text it read is well-formed UTF-8. Aborts
// on a failed check. The folder is removed afterwards.
void load_and_check(const Files& files);

}  // namespace velunor::fuzz
