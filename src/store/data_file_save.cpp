// The save of the lists into data.db, written beside it and renamed over it once complete, and
// the rescue copy written when data.db itself cannot be saved.
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "common/datetime.h"
#include "common/text.h"
#include "store/data_file.h"
#include "store/data_file_db.h"
#include "system/file_ops.h"

namespace velunor {

namespace fs = std::filesystem;
using namespace data_file_db;

namespace {

// Prefix of the file a save writes before it becomes data.db.
constexpr std::string_view kTempPrefix = "data.db.saving-";
// Files SQLite keeps beside a database; they belong to the file they were made for.
constexpr std::array<const char*, 3> kSideFileSuffixes = {"-journal", "-wal", "-shm"};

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

// Whether SQLite's last error on db means that another connection holds a lock.
bool is_busy(sqlite3* db) {
    const int code = sqlite3_errcode(db);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Whether the file found under the save's lock differs from the one this program last read or
// wrote. Every commit in rollback-journal mode raises the change counter, and a rollback gives
// the file back its committed pages and size, but a time of its own: after a rollback (seen at
// the load, or due under the save's lock) the same file with the committed counter and size
// holds what was read, so keeping it aside would keep nothing anyone wrote.
bool changed_since(const DataFileStamp& known, const DataFileStamp& now, bool rolled_back) {
    if (now == known) {
        return false;
    }
    const bool recovered_at_load = known.committed_counter != known.change_counter ||
                                   known.committed_size != known.identity.size;
    if (!rolled_back && !recovered_at_load) {
        return true;
    }
    return now.identity.kind != file_ops::FileIdentity::Kind::regular ||
           now.identity.kind != known.identity.kind ||
           now.identity.device != known.identity.device ||
           now.identity.index != known.identity.index ||
           now.change_counter != known.committed_counter ||
           now.identity.size != known.committed_size;
}

}  // namespace

fs::path data_file_path(const fs::path& run_dir) {
    const fs::path path = run_dir / kFileName;
    // The file the system opens under that name: a `..` after a linked folder leads to the
    // parent of the folder linked to, which only the system can tell.
    if (fs::path resolved = file_ops::resolved_path(path); !resolved.empty()) {
        return resolved;
    }
    // No such file yet, or a link to a file that is not there: the name the new file takes.
    // Links are followed one by one (as many as the system itself follows in one path), and the
    // folder the last one names is resolved as the system resolves it.
    fs::path name = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(name, ec))) {
            break;
        }
        const fs::path link = fs::read_symlink(name, ec);
        if (ec) {
            break;
        }
        name = link.is_absolute() ? link : name.parent_path() / link;
    }
    if (fs::path folder = file_ops::resolved_path(name.parent_path()); !folder.empty()) {
        return folder / name.filename();
    }
    return name.lexically_normal();
}

bool save_items(ItemStore& store, const fs::path& run_dir, int* error, DataFileNotice* notice,
                std::chrono::milliseconds busy_wait) {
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
        const file_ops::FileIdentity now = file_ops::file_identity(target);
        const file_ops::FileIdentity second = file_ops::file_identity(store.kept_file);
        if (!store.kept_file.empty() && now.kind != file_ops::FileIdentity::Kind::missing &&
            now.device == second.device && now.index == second.index) {
            kept = store.kept_file;  // given its second name at the load already
        } else {
            ok = keep_under_second_name(target, ".unreadable-", true, kept);
        }
    } else if (file_ops::file_identity(target).kind == file_ops::FileIdentity::Kind::regular) {
        // A journal left by a writer that stopped mid-transaction is rolled back by the lock
        // below, which rewrites the file.
        const bool may_roll_back = file_ops::file_identity(side_file(target, "-journal")).size > 0;
        // Another program writing to data.db holds a lock until its transaction ends: the file
        // is not replaced under it. While the lock taken here is held, nobody writes.
        const Database guard = open_database(target, SQLITE_OPEN_READWRITE, busy_wait);
        if (guard && !execute(guard.get(), "BEGIN EXCLUSIVE") && is_busy(guard.get())) {
            fs::remove(temp, ec);
            return fail(EBUSY);
        }
        // Another program's change since the last load or save is kept, not dropped.
        if (store.file_stamp.known &&
            changed_since(store.file_stamp, stamp_of(target), may_roll_back)) {
            ok = keep_under_second_name(target, ".other-", true, kept);
            if (ok && notice != nullptr) {
                *notice = {.kind = DataFileNotice::Kind::changed_elsewhere, .path = kept};
            }
        }
        // The lock goes before the rename: on Windows an open database cannot be replaced.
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
    store.kept_file.clear();
    store.file_stamp = stamp_of(target);
    return true;
}

fs::path save_rescue_copy(ItemStore& store, const fs::path& given_dir) {
    std::error_code ec;
    fs::create_directories(given_dir, ec);
    // The copy's path as the user is told it: the folder the system really writes into.
    const fs::path resolved = file_ops::resolved_path(given_dir);
    const fs::path& dir = resolved.empty() ? given_dir : resolved;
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
        case EBUSY:
            return "data.db 正被其他程序使用";
        default:
            return "写入出错";
    }
}

}  // namespace velunor
