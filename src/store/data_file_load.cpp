// The load of data.db into the lists: every row that can be read, the rest skipped.
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <iterator>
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

// The size of the header every SQLite database file starts with.
constexpr std::uintmax_t kHeaderSize = 100;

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
    // Set when the rows come from a copy rolled back: that copy's stamp, as data.db's will be
    // once its journal is rolled back.
    DataFileStamp recovered;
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
        file.recovered = stamp_of(copy);
    }
    fs::remove_all(dir, ec);
    return file;
}

}  // namespace

LoadResult load_items(ItemStore& store, const fs::path& run_dir,
                      std::chrono::milliseconds busy_wait, DataFileNotice* notice) {
    // The file a save replaces, as the system resolves its name.
    const fs::path path = data_file_path(run_dir);
    const auto tell = [&](DataFileNotice::Kind kind) {
        if (notice != nullptr) {
            *notice = {.kind = kind, .path = path};
        }
    };
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Taken before the read: a change made while it runs shows at the next save.
    store.file_stamp = stamp_of(path);
    if (status.type() == fs::file_type::not_found) {
        store.keep_unreadable_file = false;
        return LoadResult::loaded;
    }
    // A FIFO would hold the open (and the start) until someone writes to it; a socket, a device
    // or a folder holds no lists either. None is opened; like a file that cannot be read, it is
    // kept under another name at the next save.
    if (store.file_stamp.identity.kind == file_ops::FileIdentity::Kind::other) {
        store.keep_unreadable_file = true;
        tell(DataFileNotice::Kind::not_a_file);
        return LoadResult::loaded;
    }
    // A file this user may not read holds lists nobody can see here: it is left as it is, and
    // no save may replace it with the empty lists read instead.
    if (!file_ops::may_read(path)) {
        store.keep_unreadable_file = false;
        tell(DataFileNotice::Kind::no_permission);
        return LoadResult::denied;
    }
    // SQLite reads an empty file as a database without tables and deletes the WAL file beside
    // it, even through a read-only connection (a file of one byte alike): that WAL file may
    // hold the only copy of the rows. A file shorter than the database header cannot be a
    // database, so it is not opened at all; like every file that cannot be read it is kept,
    // with whatever lies beside it, at the next save.
    if (status.type() == fs::file_type::regular && fs::file_size(path, ec) < kHeaderSize && !ec) {
        store.keep_unreadable_file = true;
        tell(DataFileNotice::Kind::unreadable);
        return LoadResult::loaded;
    }
    LoadedFile file = read_file(path, SQLITE_OPEN_READONLY, busy_wait);
    if (file.status == ReadStatus::needs_recovery) {
        file = read_with_recovery(path);
        // The rows read are the file's committed ones, which the save finds once its own lock
        // has rolled the journal back.
        if (file.status == ReadStatus::ok && file.recovered.known) {
            store.file_stamp.committed_counter = file.recovered.change_counter;
            store.file_stamp.committed_size = file.recovered.identity.size;
        }
    }
    if (file.status == ReadStatus::busy) {
        // Nothing read counts: the file is neither taken for unreadable nor for empty.
        return LoadResult::busy;
    }
    store.keep_unreadable_file = file.status != ReadStatus::ok;
    if (store.keep_unreadable_file) {
        tell(DataFileNotice::Kind::unreadable);
    }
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

fs::path keep_unreadable_file_aside(ItemStore& store, const fs::path& run_dir) {
    const fs::path path = data_file_path(run_dir);
    std::error_code ec;
    if (!store.keep_unreadable_file || !store.kept_file.empty() ||
        !fs::exists(fs::symlink_status(path, ec))) {
        return store.kept_file;
    }
    // A second name only: data.db itself, and whatever lies beside it, stay as they are until
    // the save replaces data.db and moves its journal along.
    fs::path kept;
    if (keep_under_second_name(path, ".unreadable-", false, kept)) {
        store.kept_file = kept;
    }
    return store.kept_file;
}

}  // namespace velunor
