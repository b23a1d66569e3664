// File bytes and the sqlite3 command-line program for the data file tests.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/item_store.h"
#include "temp_dir.h"

namespace velunor::test {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path);
// Writes the bytes and flushes them; false when any step fails.
bool write_bytes(const fs::path& path, const std::string& bytes);

// Names of the directory's entries, sorted.
std::vector<std::string> directory_entries(const fs::path& dir);

// True when the sqlite3 command-line program is available.
bool have_sqlite3_program();

struct CliResult {
    int status = -1;     // exit status of sqlite3
    std::string output;  // its standard output and error
};
// Runs SQL through the sqlite3 command-line program on a database file.
CliResult run_sqlite3(const fs::path& database, const std::string& sql);

ItemRecord item(const std::string& name, DateTime due, const std::string& note);

// The two tables exactly as data.db holds them.
extern const char* const kCreateTables;

}  // namespace velunor::test
