#include "store/data_file_db.h"

#include "system/file_ops.h"

namespace velunor::data_file_db {

namespace fs = std::filesystem;

Database open_database(const fs::path& path, int flags, std::chrono::milliseconds busy_wait) {
    sqlite3* raw = nullptr;
    // Each connection lives inside one call on one thread: SQLite's own locking is not needed.
    const int rc = sqlite3_open_v2(file_ops::utf8_path(path).c_str(), &raw,
                                   flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Database db(raw);
    if (rc != SQLITE_OK) {
        return nullptr;
    }
    sqlite3_extended_result_codes(db.get(), 1);
    // Another program that is writing to the file briefly holds a lock: wait for it rather than
    // take a busy file for an unreadable one.
    sqlite3_busy_timeout(db.get(), static_cast<int>(busy_wait.count()));
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
#ifdef SQLITE_DBCONFIG_ENABLE_VIEW
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
#endif
    if (sqlite3_exec(db.get(), "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        return nullptr;
    }
    return db;
}

bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

fs::path side_file(const fs::path& database, const char* suffix) {
    fs::path path = database;
    path += suffix;
    return path;
}

}  // namespace velunor::data_file_db
