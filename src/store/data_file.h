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
    denied,  // this user may not read data.db: nothing was read, and nothing may replace it
};

// What a load or a save did with data.db that the user is to be told of.
struct DataFileNotice {
    enum class Kind {
        none,
        unreadable,         // not read in full (damaged, or not the expected tables): kept aside
        not_a_file,         // a folder, FIFO, socket or device: not opened, kept aside
        no_permission,      // may not be read: left as it is, and nothing saved over it
        changed_elsewhere,  // another program changed it since: its version kept aside
    };
    Kind kind = Kind::none;
    // Where that file is now: its kept name, or data.db itself while it has none yet.
    std::filesystem::path path;
};

// Appends the rows of tables 未完成 and 已完成 of run_dir/data.db to the store's lists. Never
// creates the file, never changes the folder; whatever cannot be read is skipped. A file that
// another program keeps locked for longer than busy_wait is not unreadable but busy: nothing is
// appended, and the caller tries again later. What is not a regular file is not opened at all.
// Records the file's stamp in the store; *notice (when given) tells what the user should hear.
LoadResult load_items(ItemStore& store, const std::filesystem::path& run_dir,
                      std::chrono::milliseconds busy_wait = std::chrono::milliseconds(2000),
                      DataFileNotice* notice = nullptr);

// After a load that found data.db unreadable (keep_unreadable_file): gives that file its second
// name, data.db.unreadable-YYYYMMDD-HHMMSS, at once, so that the user can be told where it is
// kept; the next save then only replaces data.db. The file itself is not changed. Returns the
// kept name, or an empty path when no second name could be given (the save then keeps the file
// as before).
std::filesystem::path keep_unreadable_file_aside(ItemStore& store,
                                                 const std::filesystem::path& run_dir);

// The data file of run_dir as the system resolves its name: run_dir/data.db, or the file it
// links to when it is a symbolic link, with every linked folder and `..` taken as the system
// takes them. The load reads it, the save replaces it (not the link), and the instance lock
// lives in its folder, so all three meet at the same file whichever way the path is spelt.
std::filesystem::path data_file_path(const std::filesystem::path& run_dir);

// Writes both lists to run_dir/data.db: the new database is written beside the data file and
// renamed over it only once complete. Returns false when nothing was written; the old file is
// then intact, and *error (when given) holds the errno value of the step that failed.
// Before the rename, the save waits (up to busy_wait) until no other program holds a lock on
// data.db, and when the store's stamp shows that another program changed the file since this
// one last read or wrote it, keeps that version as data.db.other-YYYYMMDD-HHMMSS and says so in
// *notice. A lock held longer fails the save with EBUSY. The store's stamp is the new file's
// once saved.
bool save_items(ItemStore& store, const std::filesystem::path& run_dir, int* error = nullptr,
                DataFileNotice* notice = nullptr,
                std::chrono::milliseconds busy_wait = std::chrono::milliseconds(2000));

// Writes both lists to dir/data.db.rescued-YYYYMMDD-HHMMSS (a new file, never one that exists),
// for when data.db itself cannot be saved. Returns the file's path, its folder as the system
// resolves it, or an empty path when it could not be written.
std::filesystem::path save_rescue_copy(ItemStore& store, const std::filesystem::path& dir);

// The reason of a failed save in plain words, from the errno value save_items gave.
std::string save_error_text(int error);

}  // namespace velunor
