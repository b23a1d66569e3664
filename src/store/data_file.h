// The lists on disk: data.db, an SQLite database in the run directory.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "store/item_store.h"

namespace velunor {

enum class LoadResult {
    loaded,  // the lists hold what could be read (nothing when there is no data.db)
    busy,    // another program held a lock on data.db all along: nothing was read
};

// Appends the rows of tables 未完成 and 已完成 of run_dir/data.db to the store's lists. Never
// creates the file; whatever cannot be read is skipped. A file that another program keeps
// locked for longer than busy_wait is not unreadable but busy: nothing is appended, and the
// caller tries again later.
LoadResult load_items(ItemStore& store, const std::filesystem::path& run_dir,
                      std::chrono::milliseconds busy_wait = std::chrono::milliseconds(2000));

// The data file of run_dir as the system resolves its name: run_dir/data.db, or the file it
// links to when it is a symbolic link, with every linked folder and `..` taken as the system
// takes them. The load reads it, the save replaces it (not the link), and the instance lock
// lives in its folder, so all three meet at the same file whichever way the path is spelt.
std::filesystem::path data_file_path(const std::filesystem::path& run_dir);

// Writes both lists to run_dir/data.db: the new database is written beside the data file and
// renamed over it only once complete. Returns false when nothing was written; the old file is
// then intact, and *error (when given) holds the errno value of the step that failed.
bool save_items(ItemStore& store, const std::filesystem::path& run_dir, int* error = nullptr);

// Writes both lists to dir/data.db.rescued-YYYYMMDD-HHMMSS (a new file, never one that exists),
// for when data.db itself cannot be saved. Returns the file's path, its folder as the system
// resolves it, or an empty path when it could not be written.
std::filesystem::path save_rescue_copy(ItemStore& store, const std::filesystem::path& dir);

// The reason of a failed save in plain words, from the errno value save_items gave.
std::string save_error_text(int error);

}  // namespace velunor
