/*
 * Provides helpers shared by the load and the save of the data file. open_database opens a
 * hardened SQLite connection and returns a null handle when opening or hardening fails. stamp_of
 * records a file's identity and the change counter from its header. keep_under_second_name gives a
 * file a free timestamped second name, built from timestamp_now.
 */
#include "store/data_file_db.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>

#include "common/datetime.h"
#include "system/file_ops.h"

namespace velunor::data_file_db {

namespace fs = std::filesystem;

Database open_database(const fs::path& path, int flags, std::chrono::milliseconds busy_wait) {
    sqlite3* raw = nullptr;
    // Each connection lives inside one call on one thread: SQLite's own locking is not needed.
    const int rc = sqlite3_open_v2(file_ops::utf8_path(path).c_str(), &raw,
                                   flags | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is wrapped before the result is checked, so a connection SQLite hands back even
    // on a failed open is still closed on the early return.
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
    // If trusted_schema cannot be switched off, the connection is refused rather than used half
    // hardened.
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

DataFileStamp stamp_of(const fs::path& path) {
    // known is set even for a missing or non-regular file; its counter then stays zero.
    DataFileStamp stamp{.known = true, .identity = file_ops::file_identity(path)};
    if (stamp.identity.kind != file_ops::FileIdentity::Kind::regular) {
        return stamp;
    }
    std::ifstream file(path, std::ios::binary);
    std::array<char, 4> counter{};
    // The four header bytes are read big-endian: 00 00 01 02 gives 258. A short or unreadable file
    // leaves the counter at zero.
    if (file.seekg(24) && file.read(counter.data(), counter.size())) {
        for (const char byte : counter) {
            stamp.change_counter = (stamp.change_counter << 8) | static_cast<unsigned char>(byte);
        }
    }
    // Committed values start equal to the current ones; the load overwrites them after a rollback
    // recovery.
    stamp.committed_counter = stamp.change_counter;
    stamp.committed_size = stamp.identity.size;
    return stamp;
}

std::string timestamp_now() {
    const DateParts p = datetime_parts(SystemClock().now());
    std::array<char, 32> text{};
    const int n = std::snprintf(text.data(), text.size(), "%04d%02d%02d-%02d%02d%02d", p.year,
                                p.month, p.day, p.hour, p.minute, p.second);
    // A negative snprintf result yields an empty stamp.
    return n > 0 ? std::string(text.data()) : std::string();
}

bool keep_under_second_name(const fs::path& target, const char* infix, bool may_move,
                            fs::path& kept) {
    fs::path base = target;
    base += infix + timestamp_now();
    // Tries base, base-2, up to base-999.
    for (int n = 1; n < 1000; ++n) {
        kept = base;
        if (n > 1) {
            kept += '-';
            kept += std::to_string(n);
        }
        bool exists = false;
        if (file_ops::hard_link(target, kept, exists)) {
            return true;
        }
        if (exists) {
            continue;
        }
        // Any other link failure ends the search when moving is not allowed.
        if (!may_move) {
            break;
        }
        // A file system without hard links: move it instead, unless the name is taken.
        std::error_code ec;
        if (fs::exists(fs::symlink_status(kept, ec))) {
            continue;
        }
        if (file_ops::replace_file(target, kept)) {
            return true;
        }
        break;
    }
    // On failure kept is cleared, so callers never see a stale name.
    kept.clear();
    return false;
}

}  // namespace velunor::data_file_db
