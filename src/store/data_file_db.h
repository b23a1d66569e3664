// What the load and the save of data.db share: the file's name, its two tables, and the
// connections to it (data_file_load.cpp, data_file_save.cpp).
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "store/item_store.h"

namespace velunor::data_file_db {

inline constexpr const char* kFileName = "data.db";

// The statements that make, read and fill one list's table.
struct Table {
    const char* create;
    const char* select;
    const char* insert;
};

inline constexpr Table kPendingTable = {
    "CREATE TABLE [未完成] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, [名称] TEXT, "
    "[time] DATETIME, [备注] TEXT)",
    "SELECT * FROM 未完成 ORDER BY _ROWID_ ",
    "INSERT INTO 未完成 (名称,time,备注) VALUES (?,?,?)",
};

inline constexpr Table kCompletedTable = {
    "CREATE TABLE [已完成] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, [名称] TEXT, "
    "[time] DATETIME, [备注] TEXT)",
    "SELECT * FROM 已完成 ORDER BY _ROWID_ ",
    "INSERT INTO 已完成 (名称,time,备注) VALUES (?,?,?)",
};

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DbCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Opens a connection hardened against a crafted file: no writes to the schema through odd
// paths, no functions with side effects run from the schema, no views or triggers.
Database open_database(const std::filesystem::path& path, int flags,
                       std::chrono::milliseconds busy_wait = std::chrono::milliseconds(2000));

// Runs statements that return no rows; false when one fails.
bool execute(sqlite3* db, const char* sql);

// The file SQLite keeps beside `database` under the given suffix (-journal, -wal, -shm).
std::filesystem::path side_file(const std::filesystem::path& database, const char* suffix);

// The stamp of the file at path as it is now: its identity and, for a regular file this user may
// read, the change counter in its header (bytes 24 to 27), taken for the committed one too.
// Never blocks on a FIFO.
DataFileStamp stamp_of(const std::filesystem::path& path);

// The local time now as YYYYMMDD-HHMMSS, for the names of kept and rescued files.
std::string timestamp_now();

// Gives the file at target a second name beside it, target plus infix plus YYYYMMDD-HHMMSS (and
// -2, -3… when taken), never replacing an existing file: a hard link, or where the file system
// has none and `may_move` is set, a rename. False when neither worked.
bool keep_under_second_name(const std::filesystem::path& target, const char* infix, bool may_move,
                            std::filesystem::path& kept);

}  // namespace velunor::data_file_db
