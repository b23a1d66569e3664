#include "store/data_file.h"

#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "common/datetime.h"
#include "common/text.h"
#include "system/file_ops.h"

namespace velunor {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "data.db";
// The size of the header every SQLite database file starts with.
constexpr std::uintmax_t kHeaderSize = 100;
// Prefix of the file a save writes before it becomes data.db.
constexpr std::string_view kTempPrefix = "data.db.saving-";
// Files SQLite keeps beside a database; they belong to the file they were made for.
constexpr std::array<const char*, 3> kSideFileSuffixes = {"-journal", "-wal", "-shm"};

struct Table {
    const char* create;
    const char* select;
    const char* insert;
};

constexpr Table kPendingTable = {
    "CREATE TABLE [未完成] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT UNIQUE, [名称] TEXT, "
    "[time] DATETIME, [备注] TEXT)",
    "SELECT * FROM 未完成 ORDER BY _ROWID_ ",
    "INSERT INTO 未完成 (名称,time,备注) VALUES (?,?,?)",
};

constexpr Table kCompletedTable = {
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
Database open_database(const fs::path& path, int flags,
                       std::chrono::milliseconds busy_wait = std::chrono::milliseconds(2000)) {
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

// ---- Load ----

enum class ReadStatus { ok, failed, needs_recovery, busy };

// A cell as text: NULL, malformed UTF-8 and a missing column read as the empty text; a number
// reads as SQLite renders it. A text ends at its first NUL byte.
std::string cell_text(sqlite3_stmt* stmt, int column) {
    if (column >= sqlite3_column_count(stmt) || sqlite3_column_type(stmt, column) == SQLITE_NULL) {
        return {};
    }
    const unsigned char* text = sqlite3_column_text(stmt, column);
    const int size = sqlite3_column_bytes(stmt, column);
    if (text == nullptr || size <= 0) {
        return {};
    }
    std::string_view bytes(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
    bytes = bytes.substr(0, bytes.find('\0'));
    if (!is_valid_utf8(bytes)) {
        return {};
    }
    return std::string(bytes);
}

ReadStatus status_of(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    if (code == SQLITE_READONLY_ROLLBACK) {
        return ReadStatus::needs_recovery;
    }
    // Another program holds a lock on the file: it may be perfectly readable once that is gone.
    if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED) {
        return ReadStatus::busy;
    }
    return ReadStatus::failed;
}

// Reads the rows of one table in rowid order into `rows`; rows read before an error are kept.
ReadStatus read_table(sqlite3* db, const Table& table, ItemList& rows) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, table.select, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return status_of(db);
    }
    const Statement stmt(raw);
    int32_t position = 0;
    for (;;) {
        const int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_DONE) {
            return ReadStatus::ok;
        }
        if (rc != SQLITE_ROW) {
            return status_of(db);
        }
        ItemRecord record;
        record.id = text_to_int(cell_text(stmt.get(), 0));
        record.position = ++position;
        record.name = cell_text(stmt.get(), 1);
        record.due = text_to_datetime(cell_text(stmt.get(), 2));
        record.note = cell_text(stmt.get(), 3);
        rows.push_back(std::move(record));
    }
}

struct LoadedFile {
    ItemList pending;
    ItemList completed;
    ReadStatus status = ReadStatus::failed;
};

LoadedFile read_file(const fs::path& path, int flags,
                     std::chrono::milliseconds busy_wait = std::chrono::milliseconds(2000)) {
    LoadedFile file;
    const Database db = open_database(path, flags, busy_wait);
    if (!db) {
        return file;
    }
    execute(db.get(), "PRAGMA cell_size_check=ON");
    // Both tables in one read transaction: a writer cannot slip in between them, and a lock met
    // on the way stops the whole read rather than leave half of the lists read.
    execute(db.get(), "BEGIN");
    const ReadStatus pending = read_table(db.get(), kPendingTable, file.pending);
    if (pending == ReadStatus::needs_recovery || pending == ReadStatus::busy) {
        file.status = pending;
        return file;
    }
    const ReadStatus completed = read_table(db.get(), kCompletedTable, file.completed);
    if (completed != ReadStatus::ok) {
        file.status = completed;
    } else {
        file.status = pending;
    }
    return file;
}

fs::path side_file(const fs::path& database, const char* suffix) {
    fs::path path = database;
    path += suffix;
    return path;
}

// A file left with a hot rollback journal by a writer that stopped mid-transaction cannot be
// read without rolling that journal back, which a read-only connection may not do. The file and
// its journal are copied to a private directory and the copy is rolled back and read there;
// data.db itself is left as it is.
LoadedFile read_with_recovery(const fs::path& path) {
    LoadedFile file;
    std::error_code ec;
    const fs::path temp_root = fs::temp_directory_path(ec);
    if (ec) {
        return file;
    }
    const fs::path dir = file_ops::make_private_directory(temp_root, "velunor-recover-");
    if (dir.empty()) {
        return file;
    }
    const fs::path copy = dir / kFileName;
    const fs::path journal = side_file(path, "-journal");
    if (fs::copy_file(path, copy, ec) && fs::copy_file(journal, side_file(copy, "-journal"), ec)) {
        file = read_file(copy, SQLITE_OPEN_READWRITE);
    }
    fs::remove_all(dir, ec);
    return file;
}

// ---- Save ----

// Removes the temporary files of saves whose process is gone (killed or crashed mid-write).
void remove_abandoned_temp_files(const fs::path& run_dir) {
    std::error_code ec;
    fs::directory_iterator it(run_dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = file_ops::utf8_path(it->path().filename());
        if (!name.starts_with(kTempPrefix)) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(kTempPrefix.size());
        const int32_t pid = text_to_int(rest);
        if (pid <= 0 || pid == file_ops::current_process_id()) {
            continue;
        }
        if (file_ops::process_has_ended(pid)) {
            std::error_code remove_ec;
            fs::remove(it->path(), remove_ec);
        }
    }
}

// Creates an empty temporary file beside data.db that no other process can have open.
file_ops::File create_temp_file(const fs::path& run_dir, fs::path& path) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        path =
            run_dir / (std::string(kTempPrefix) + std::to_string(file_ops::current_process_id()) +
                       "-" + std::to_string(stamp) + "-" + std::to_string(attempt));
        file_ops::File::Created created{};
        file_ops::File file = file_ops::File::create_new(path, created);
        if (created != file_ops::File::Created::exists) {
            return file;
        }
    }
    return file_ops::File();
}

bool insert_rows(sqlite3* db, const Table& table, const ItemList& items) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, table.insert, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    const Statement stmt(raw);
    for (const ItemRecord& item : items) {
        const std::string due = datetime_to_text(item.due);
        // Empty texts are bound as empty texts (data() is never null), not as NULL.
        if (sqlite3_bind_text64(stmt.get(), 1, item.name.data(), item.name.size(), SQLITE_STATIC,
                                SQLITE_UTF8) != SQLITE_OK ||
            sqlite3_bind_text64(stmt.get(), 2, due.data(), due.size(), SQLITE_STATIC,
                                SQLITE_UTF8) != SQLITE_OK ||
            sqlite3_bind_text64(stmt.get(), 3, item.note.data(), item.note.size(), SQLITE_STATIC,
                                SQLITE_UTF8) != SQLITE_OK ||
            sqlite3_step(stmt.get()) != SQLITE_DONE || sqlite3_reset(stmt.get()) != SQLITE_OK) {
            return false;
        }
    }
    return true;
}

// The errno value behind SQLite's last error on db, or one that stands for its result code.
int system_error_of(sqlite3* db) {
    if (const int error = sqlite3_system_errno(db); error != 0) {
        return file_ops::errno_of_system_error(error);
    }
    switch (sqlite3_errcode(db)) {
        case SQLITE_FULL:
            return ENOSPC;
        case SQLITE_READONLY:
            return EROFS;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return EACCES;
        case SQLITE_NOMEM:
            return ENOMEM;
        default:
            return EIO;
    }
}

// Writes the whole database into the (empty) file at path in one transaction. The file is
// flushed to disk by the caller.
bool write_database(const fs::path& path, const ItemStore& store, int& error) {
    Database db = open_database(path, SQLITE_OPEN_READWRITE);
    if (!db) {
        error = EIO;
        return false;
    }
    // The journal only guards this private file, which is thrown away on any failure; the
    // caller syncs the finished file once instead of SQLite syncing on every step.
    const bool written = execute(db.get(),
                                 "PRAGMA page_size=1024; PRAGMA encoding='UTF-8'; "
                                 "PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF") &&
                         execute(db.get(), "BEGIN") && execute(db.get(), kPendingTable.create) &&
                         execute(db.get(), kCompletedTable.create) &&
                         insert_rows(db.get(), kPendingTable, store.pending_items) &&
                         insert_rows(db.get(), kCompletedTable, store.completed_items) &&
                         execute(db.get(), "COMMIT");
    if (!written) {
        error = system_error_of(db.get());
    }
    if (sqlite3_close(db.release()) != SQLITE_OK) {
        error = written ? EIO : error;
        return false;
    }
    return written;
}

// Creates a temporary file in dir and writes the whole database into it, flushed to disk.
// False (with errno's value in error) when any step fails; the temporary file is then gone.
bool write_new_file(const ItemStore& store, const fs::path& dir, const fs::path& mode_source,
                    fs::path& temp, int& error) {
    remove_abandoned_temp_files(dir);
    file_ops::File file = create_temp_file(dir, temp);
    if (!file) {
        error = file_ops::last_error();
        return false;
    }
    // The new file keeps the old one's permissions.
    file.copy_permissions_from(mode_source);
    bool ok = write_database(temp, store, error);
    if (ok && !file.flush_to_disk()) {
        error = file_ops::last_error();
        ok = false;
    }
    if (!file.close() && ok) {
        error = file_ops::last_error();
        ok = false;
    }
    if (!ok) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
    return ok;
}

std::string timestamp_now() {
    const DateParts p = datetime_parts(SystemClock().now());
    std::array<char, 32> text{};
    const int n = std::snprintf(text.data(), text.size(), "%04d%02d%02d-%02d%02d%02d", p.year,
                                p.month, p.day, p.hour, p.minute, p.second);
    return n > 0 ? std::string(text.data()) : std::string();
}

// Gives the current data.db a second name, data.db.unreadable-YYYYMMDD-HHMMSS, so that it
// survives the rename of the new file over data.db. Never replaces an existing file.
bool keep_old_file(const fs::path& target, fs::path& kept) {
    fs::path base = target;
    base += ".unreadable-" + timestamp_now();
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
        // A file system without hard links: move it instead, unless the name is taken.
        std::error_code ec;
        if (fs::exists(fs::symlink_status(kept, ec))) {
            continue;
        }
        return file_ops::replace_file(target, kept);
    }
    return false;
}

// The journal and WAL files of the old data.db must not meet the new one: SQLite would apply
// them to it. They go with the kept file, or away when the old file was read in full.
bool clear_side_files(const fs::path& target, const fs::path& kept) {
    for (const char* suffix : kSideFileSuffixes) {
        const fs::path side = side_file(target, suffix);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(side, ec))) {
            continue;
        }
        if (!kept.empty()) {
            if (!file_ops::replace_file(side, side_file(kept, suffix))) {
                return false;
            }
        } else if (!fs::remove(side, ec)) {
            return false;
        }
    }
    return true;
}

}  // namespace

LoadResult load_items(ItemStore& store, const fs::path& run_dir,
                      std::chrono::milliseconds busy_wait) {
    const fs::path path = run_dir / kFileName;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::not_found) {
        store.keep_unreadable_file = false;
        return LoadResult::loaded;
    }
    // SQLite reads an empty file as a database without tables and deletes the WAL file beside
    // it, even through a read-only connection (a file of one byte alike): that WAL file may
    // hold the only copy of the rows. A file shorter than the database header cannot be a
    // database, so it is not opened at all; like every file that cannot be read it is kept,
    // with whatever lies beside it, at the next save.
    if (status.type() == fs::file_type::regular && fs::file_size(path, ec) < kHeaderSize && !ec) {
        store.keep_unreadable_file = true;
        return LoadResult::loaded;
    }
    LoadedFile file = read_file(path, SQLITE_OPEN_READONLY, busy_wait);
    if (file.status == ReadStatus::needs_recovery) {
        file = read_with_recovery(path);
    }
    if (file.status == ReadStatus::busy) {
        // Nothing read counts: the file is neither taken for unreadable nor for empty.
        return LoadResult::busy;
    }
    store.keep_unreadable_file = file.status != ReadStatus::ok;
    // The rows were read into records of their own; they move into the lists as append_item
    // would copy them there, with `completed` set to match the list.
    for (const ListId id : {ListId::pending, ListId::completed}) {
        ItemList& rows = id == ListId::pending ? file.pending : file.completed;
        for (ItemRecord& record : rows) {
            record.completed = id == ListId::completed ? 1 : 0;
        }
        ItemList& list = store.list(id);
        if (list.empty()) {
            list = std::move(rows);
        } else {
            list.insert(list.end(), std::make_move_iterator(rows.begin()),
                        std::make_move_iterator(rows.end()));
        }
    }
    return LoadResult::loaded;
}

fs::path data_file_path(const fs::path& run_dir) {
    fs::path path = run_dir / kFileName;
    // As many links as the system itself follows in one path.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) {
            break;
        }
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) {
            break;
        }
        path = (link.is_absolute() ? link : path.parent_path() / link).lexically_normal();
    }
    return path;
}

bool save_items(ItemStore& store, const fs::path& run_dir, int* error) {
    // Through a symbolic link the new file is written beside the file it names and renamed over
    // it: the link stays, and so does every other name of that file.
    const fs::path target = data_file_path(run_dir);
    const fs::path dir = target.parent_path();
    int failure = 0;
    const auto fail = [&](int value) {
        if (error != nullptr) {
            *error = value;
        }
        return false;
    };

    fs::path temp;
    if (!write_new_file(store, dir, target, temp, failure)) {
        return fail(failure);
    }
    fs::path kept;
    std::error_code ec;
    bool ok = true;
    if (store.keep_unreadable_file && fs::exists(fs::symlink_status(target, ec))) {
        ok = keep_old_file(target, kept);
    }
    ok = ok && clear_side_files(target, kept);
    ok = ok && file_ops::replace_file(temp, target);
    if (!ok) {
        failure = file_ops::last_error();
        fs::remove(temp, ec);
        return fail(failure);
    }
    file_ops::sync_directory(dir);
    store.keep_unreadable_file = false;
    return true;
}

fs::path save_rescue_copy(ItemStore& store, const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path temp;
    int failure = 0;
    if (!write_new_file(store, dir, fs::path(), temp, failure)) {
        return {};
    }
    // A hard link gives the finished file its name only when that name is free.
    const fs::path base = dir / (std::string(kFileName) + ".rescued-" + timestamp_now());
    fs::path rescued;
    for (int n = 1; n < 1000 && rescued.empty(); ++n) {
        fs::path name = base;
        if (n > 1) {
            name += '-';
            name += std::to_string(n);
        }
        bool exists = false;
        if (file_ops::hard_link(temp, name, exists)) {
            rescued = name;
        } else if (!exists) {
            // A file system without hard links: move it instead, unless the name is taken.
            if (!fs::exists(fs::symlink_status(name, ec)) && file_ops::replace_file(temp, name)) {
                rescued = name;
            }
            break;
        }
    }
    fs::remove(temp, ec);
    if (!rescued.empty()) {
        file_ops::sync_directory(dir);
    }
    return rescued;
}

std::string save_error_text(int error) {
    switch (error) {
        case ENOSPC:
#if defined(EDQUOT)
        case EDQUOT:
#endif
            return "磁盘已满";
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case EROFS:
            return "磁盘只读";
        case ENOENT:
        case ENOTDIR:
            return "文件夹不存在";
        case EISDIR:
            return "data.db 是一个文件夹";
        default:
            return "写入出错";
    }
}

}  // namespace velunor
