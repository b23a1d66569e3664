// Saves that fail or are cut short must leave the old data.db as it was.
#include <sqlite3.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "store/data_file.h"
#include "store_test_support.h"

#if defined(_WIN32)
#include "child_process.h"
#endif

namespace velunor {
namespace {

namespace fs = std::filesystem;
using test::item;
using test::read_bytes;
using test::TempDir;

ItemStore small_store() {
    ItemStore store;
    append_item(store, ListId::pending, item("old 1", make_datetime(2024, 5, 1, 14, 30, 0), "a"));
    append_item(store, ListId::pending, item("old 2", make_datetime(2024, 6, 1, 0, 0, 0), ""));
    append_item(store, ListId::completed, item("old 3", make_datetime(2023, 1, 1, 8, 0, 0), "c"));
    return store;
}

ItemStore big_store(int count, size_t note_size) {
    ItemStore store;
    for (int i = 0; i < count; ++i) {
        append_item(store, i % 2 == 0 ? ListId::pending : ListId::completed,
                    item("item " + std::to_string(i), make_datetime(2030, 1, 1, 0, 0, i % 60),
                         std::string(note_size, static_cast<char>('a' + i % 26))));
    }
    return store;
}

std::vector<std::string> names(const ItemList& list) {
    std::vector<std::string> out;
    for (const ItemRecord& r : list) {
        out.push_back(r.name);
    }
    return out;
}

// A directory holding data.db as saved from small_store().
struct OldFile {
    TempDir dir;
    std::string bytes;
    OldFile() {
        ItemStore store = small_store();
        EXPECT_TRUE(save_items(store, dir.path()));
        bytes = read_bytes(dir / "data.db");
    }
    void expect_intact() const {
        EXPECT_EQ(read_bytes(dir / "data.db"), bytes) << "data.db changed";
        ItemStore loaded;
        load_items(loaded, dir.path());
        EXPECT_EQ(names(loaded.pending_items), (std::vector<std::string>{"old 1", "old 2"}));
        EXPECT_EQ(names(loaded.completed_items), (std::vector<std::string>{"old 3"}));
    }
};

// The parts of the tests below that another process plays; each takes a UTF-8 path.

// Saves a store of some 80 MB into the directory.
int save_big_store(const std::string& dir) {
    ItemStore store = big_store(40000, 2000);
    return save_items(store, fs::path(std::u8string(dir.begin(), dir.end()))) ? 0 : 1;
}

// Ends in the middle of a transaction on the database, leaving its hot journal.
int leave_hot_journal(const std::string& db_path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) {
        return 2;
    }
    const char* sql =
        "PRAGMA cache_size=1; BEGIN; DELETE FROM 未完成;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO 已完成 (名称, time, 备注) SELECT 'uncommitted', '', "
        "printf('%.*c', 500, 'z') FROM n;";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return 3;
    }
    return 0;  // exits with the transaction open
}

// Adds a row in WAL mode and ends without a checkpoint.
int leave_wal_rows(const std::string& db_path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK) {
        return 2;
    }
    const char* sql =
        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
        "INSERT INTO 未完成 (名称, time, 备注) VALUES ('in the wal', '2024/5/1', '');";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return 3;
    }
    return 0;  // exits without closing, so no checkpoint runs
}

// A path as SQLite takes it.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

#if defined(_WIN32)

VELUNOR_CHILD_ROLE(save_big_store) {
    return save_big_store(argument);
}
VELUNOR_CHILD_ROLE(leave_hot_journal) {
    return leave_hot_journal(argument);
}
VELUNOR_CHILD_ROLE(leave_wal_rows) {
    return leave_wal_rows(argument);
}
// Holds an exclusive lock on the database for a while; reports "1" once it holds it. The
// argument is the time in milliseconds, a space, and the database's path.
VELUNOR_CHILD_ROLE(hold_lock) {
    const size_t space = argument.find(' ');
    const std::string db_path = argument.substr(space + 1);
    sqlite3* db = nullptr;
    const bool locked = sqlite3_open(db_path.c_str(), &db) == SQLITE_OK &&
                        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    test::report_to_parent(locked ? "1" : "0");
    if (!locked) {
        return 2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argument.substr(0, space))));
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 3;
}

// Runs the part in a child process (the role of the same name); its exit code.
int run_in_child(const char* role, const fs::path& path) {
    test::ChildProcess child(role, utf8(path));
    return child.wait();
}

#else

// Runs body in a child process and gives back its exit status, or -1 when it did not exit.
template <typename Body>
int run_in_child(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_in_child(int (*part)(const std::string&), const fs::path& path) {
    return run_in_child([&] { return part(path.string()); });
}

#endif

TEST(DataFileFailure, ARunDirectoryUnderARegularFileSavesNothing) {
    const TempDir dir;
    test::write_bytes(dir / "file", "x");
    ItemStore store = small_store();
    EXPECT_FALSE(save_items(store, dir / "file" / "sub"));
    EXPECT_FALSE(save_items(store, dir / "missing"));
    EXPECT_EQ(test::directory_entries(dir.path()), std::vector<std::string>{"file"});
}

// Wine can show neither of the next two: its files take the Linux user's rights, root's here,
// and it has no file size limit. On Windows a save that cannot create or write its temporary
// file fails in the same way, before data.db is touched.
#if !defined(_WIN32)
// Root writes anywhere, so the save runs as the unprivileged user "nobody" in a child process.
TEST(DataFileFailure, ASaveIntoAReadOnlyDirectoryLeavesTheOldFile) {
    const OldFile old;
    fs::permissions(old.dir.path(), fs::perms(0555));
    const int status = run_in_child([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            return 2;
        }
        if (access(old.dir.path().c_str(), W_OK) == 0) {
            return 3;
        }
        ItemStore store = big_store(10, 10);
        return save_items(store, old.dir.path()) ? 1 : 0;
    });
    fs::permissions(old.dir.path(), fs::perms(0700));
    if (status == 2 || status == 3) {
        GTEST_SKIP() << "cannot make a directory that this process cannot write";
    }
    EXPECT_EQ(status, 0) << "save reported success";
    old.expect_intact();
    EXPECT_EQ(test::directory_entries(old.dir.path()), std::vector<std::string>{"data.db"});
}

// A full disk, stood in for by a file size limit: the save fails, the temporary file goes.
TEST(DataFileFailure, ASaveThatRunsOutOfSpaceLeavesTheOldFile) {
    const OldFile old;
    const ItemStore store = big_store(2000, 1000);
    const int status = run_in_child([&] {
        if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
            return 2;
        }
        constexpr rlim_t kLimit = rlim_t{256} * 1024;
        const rlimit limit{kLimit, kLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 2;
        }
        ItemStore copy = store;
        return save_items(copy, old.dir.path()) ? 1 : 0;
    });
    ASSERT_NE(status, 2) << "could not limit the file size";
    EXPECT_EQ(status, 0) << "save reported success";
    old.expect_intact();
    EXPECT_EQ(test::directory_entries(old.dir.path()), std::vector<std::string>{"data.db"});
}
#endif

// The saving process is killed while it writes: data.db is still the old file, byte for byte,
// and the next save clears away what the killed one left.
TEST(DataFileFailure, ASaveKilledMidWriteLeavesTheOldFile) {
    const OldFile old;
#if defined(_WIN32)
    test::ChildProcess child("save_big_store", utf8(old.dir.path()));
#else
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(save_big_store(old.dir.path().string()));
    }
#endif

    // Wait until the new file has grown to a few megabytes of its ~80, then kill the child.
    bool caught_mid_write = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!caught_mid_write && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : test::directory_entries(old.dir.path())) {
            std::error_code ec;
            if (name.starts_with("data.db.saving-") &&
                fs::file_size(old.dir / name, ec) > uintmax_t{4} * 1024 * 1024) {
                caught_mid_write = true;
            }
        }
#if defined(_WIN32)
        if (!child.running()) {
            break;
        }
#else
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            break;
        }
#endif
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
#if defined(_WIN32)
    child.kill();
    ASSERT_TRUE(caught_mid_write) << "the save ended before it could be interrupted";
    ASSERT_EQ(child.wait(), 137) << "the save ended of itself";
#else
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(caught_mid_write) << "the save ended before it could be interrupted";
    ASSERT_TRUE(WIFSIGNALED(status));
#endif

    old.expect_intact();
    EXPECT_EQ(test::directory_entries(old.dir.path()).size(), 2U) << "the unfinished file";

    ItemStore next = small_store();
    ASSERT_TRUE(save_items(next, old.dir.path()));
    EXPECT_EQ(test::directory_entries(old.dir.path()), std::vector<std::string>{"data.db"});
}

// Another writer stopped in the middle of a transaction and left a hot journal. Loading reads
// the last committed state without touching data.db; the next save drops the journal, which
// would otherwise be applied to the new file.
TEST(DataFileFailure, AFileWithAHotJournalLoadsItsCommittedRows) {
    const OldFile old;
    const fs::path db_path = old.dir / "data.db";
#if defined(_WIN32)
    const int status = run_in_child("leave_hot_journal", db_path);
#else
    const int status = run_in_child(&leave_hot_journal, db_path);
#endif
    ASSERT_EQ(status, 0);
    const fs::path journal = old.dir / "data.db-journal";
    ASSERT_TRUE(fs::exists(journal));
    const std::string changed = read_bytes(db_path);
    const std::string journal_bytes = read_bytes(journal);
    ASSERT_NE(changed, old.bytes);

    ItemStore loaded;
    load_items(loaded, old.dir.path());
    EXPECT_EQ(names(loaded.pending_items), (std::vector<std::string>{"old 1", "old 2"}));
    EXPECT_EQ(names(loaded.completed_items), (std::vector<std::string>{"old 3"}));
    EXPECT_FALSE(loaded.keep_unreadable_file);
    EXPECT_EQ(read_bytes(db_path), changed);
    EXPECT_EQ(read_bytes(journal), journal_bytes);

    append_item(loaded, ListId::pending, item("new", make_datetime(2030, 1, 1, 0, 0, 0), ""));
    ASSERT_TRUE(save_items(loaded, old.dir.path()));
    EXPECT_FALSE(fs::exists(journal));
    ItemStore reloaded;
    load_items(reloaded, old.dir.path());
    EXPECT_EQ(names(reloaded.pending_items), (std::vector<std::string>{"old 1", "old 2", "new"}));
    EXPECT_EQ(names(reloaded.completed_items), (std::vector<std::string>{"old 3"}));
}

// The save's lock rolls back a journal another writer left mid-transaction, which rewrites
// data.db with the committed rows it held before: the rows this program read. That is no other
// program's change, whether the journal was there at the load or came after it; a change
// committed before the writer stopped still is, and is kept aside.
TEST(DataFileFailure, ARolledBackJournalIsNoOtherProgramsChange) {
    struct Case {
        const char* what;
        bool journal_before_load;
        bool committed_change;
    };
    for (const Case& c : {Case{"journal before the load", true, false},
                          Case{"journal after the load", false, false},
                          Case{"a change committed, then a journal", false, true}}) {
        SCOPED_TRACE(c.what);
        const OldFile old;
        const fs::path db_path = old.dir / "data.db";
        const auto stop_mid_transaction = [&] {
#if defined(_WIN32)
            ASSERT_EQ(run_in_child("leave_hot_journal", db_path), 0);
#else
            ASSERT_EQ(run_in_child(&leave_hot_journal, db_path), 0);
#endif
            ASSERT_TRUE(fs::exists(old.dir / "data.db-journal"));
        };
        if (c.journal_before_load) {
            stop_mid_transaction();
        }
        ItemStore store;
        ASSERT_EQ(load_items(store, old.dir.path()), LoadResult::loaded);
        if (c.committed_change) {
            sqlite3* other = nullptr;
            ASSERT_EQ(sqlite3_open(utf8(db_path).c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(
                          other, "INSERT INTO 未完成 (名称, time, 备注) VALUES ('theirs', '', '')",
                          nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(other);
        }
        if (!c.journal_before_load) {
            stop_mid_transaction();
        }

        append_item(store, ListId::pending, item("mine", make_datetime(2031, 1, 1, 0, 0, 0), ""));
        DataFileNotice notice;
        ASSERT_TRUE(save_items(store, old.dir.path(), nullptr, &notice));
        ItemStore mine;
        load_items(mine, old.dir.path());
        EXPECT_EQ(names(mine.pending_items), (std::vector<std::string>{"old 1", "old 2", "mine"}));
        if (!c.committed_change) {
            EXPECT_EQ(notice.kind, DataFileNotice::Kind::none);
            EXPECT_EQ(test::directory_entries(old.dir.path()), std::vector<std::string>{"data.db"});
            continue;
        }
        ASSERT_EQ(notice.kind, DataFileNotice::Kind::changed_elsewhere);
        const TempDir copy;
        fs::copy_file(notice.path, copy / "data.db");
        ItemStore theirs;
        load_items(theirs, copy.path());
        EXPECT_EQ(names(theirs.pending_items),
                  (std::vector<std::string>{"old 1", "old 2", "theirs"}));
        EXPECT_EQ(names(theirs.completed_items), (std::vector<std::string>{"old 3"}));
    }
}

// A WAL-mode file whose writer stopped before a checkpoint: its newest rows are in data.db-wal.
// Loading reads them; the save drops the WAL files, which SQLite would otherwise lay over the
// new file.
TEST(DataFileFailure, AFileWithUncheckpointedWalRowsLoadsThem) {
    const OldFile old;
    const fs::path db_path = old.dir / "data.db";
#if defined(_WIN32)
    const int status = run_in_child("leave_wal_rows", db_path);
#else
    const int status = run_in_child(&leave_wal_rows, db_path);
#endif
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(old.dir / "data.db-wal"));

    ItemStore loaded;
    load_items(loaded, old.dir.path());
    EXPECT_EQ(names(loaded.pending_items),
              (std::vector<std::string>{"old 1", "old 2", "in the wal"}));
    EXPECT_FALSE(loaded.keep_unreadable_file);

    ASSERT_TRUE(save_items(loaded, old.dir.path()));
    EXPECT_EQ(test::directory_entries(old.dir.path()), std::vector<std::string>{"data.db"});
    ItemStore reloaded;
    load_items(reloaded, old.dir.path());
    EXPECT_EQ(names(reloaded.pending_items), names(loaded.pending_items));
}

// The journal of an unreadable file stays with it, under the kept file's name.
TEST(DataFileFailure, AnUnreadableFileKeepsItsJournal) {
    const TempDir dir;
    test::write_bytes(dir / "data.db", "not a database");
    test::write_bytes(dir / "data.db-journal", "its journal");
    ItemStore store;
    load_items(store, dir.path());
    ASSERT_TRUE(store.keep_unreadable_file);
    ASSERT_TRUE(save_items(store, dir.path()));

    const std::vector<std::string> entries = test::directory_entries(dir.path());
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0], "data.db");
    const std::string& kept = entries[1];
    EXPECT_TRUE(kept.starts_with("data.db.unreadable-"));
    EXPECT_EQ(entries[2], kept + "-journal");
    EXPECT_EQ(read_bytes(dir / kept), "not a database");
    EXPECT_EQ(read_bytes(dir / (kept + "-journal")), "its journal");
}

// An empty (or one-byte) data.db beside a WAL file that holds rows: SQLite would delete that WAL
// file while opening the database, even read-only. The load leaves both alone, and the next save
// keeps them together under the kept name.
TEST(DataFileFailure, AnEmptyFileKeepsTheWalFileBesideIt) {
    const TempDir dir;
    const TempDir writer_dir;
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(utf8(writer_dir / "w.db").c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                           "CREATE TABLE t(x); INSERT INTO t VALUES ('rows only here');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    fs::copy_file(writer_dir / "w.db-wal", dir / "data.db-wal");
    sqlite3_close(writer);
    const std::string wal = read_bytes(dir / "data.db-wal");
    ASSERT_FALSE(wal.empty());
    // One byte does the same as none.
    ASSERT_TRUE(test::write_bytes(dir / "data.db", std::string(1, '\0')));
    ItemStore one_byte;
    EXPECT_EQ(load_items(one_byte, dir.path()), LoadResult::loaded);
    EXPECT_EQ(read_bytes(dir / "data.db-wal"), wal);
    ASSERT_TRUE(test::write_bytes(dir / "data.db", ""));

    ItemStore store;
    EXPECT_EQ(load_items(store, dir.path()), LoadResult::loaded);
    EXPECT_TRUE(store.keep_unreadable_file);
    EXPECT_EQ(test::directory_entries(dir.path()),
              (std::vector<std::string>{"data.db", "data.db-wal"}));
    EXPECT_EQ(read_bytes(dir / "data.db-wal"), wal);

    ASSERT_TRUE(save_items(store, dir.path()));
    const std::vector<std::string> entries = test::directory_entries(dir.path());
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_TRUE(entries[1].starts_with("data.db.unreadable-"));
    EXPECT_EQ(entries[2], entries[1] + "-wal");
    EXPECT_EQ(read_bytes(dir / entries[2]), wal);
}

#if defined(_WIN32)
// Another program (a child process) that holds an exclusive lock on a database for a while.
class LockHolder {
  public:
    LockHolder(const fs::path& db_path, std::chrono::milliseconds hold)
        : child_("hold_lock", std::to_string(hold.count()) + " " + utf8(db_path)) {
        locked_ = child_.read_line() == "1";
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { wait(); }
    bool locked() const { return locked_; }
    // Waits until the lock is gone.
    void wait() { child_.wait(); }

  private:
    test::ChildProcess child_;
    bool locked_ = false;
};
#else
// Another program (a child process) that holds an exclusive lock on a database for a while.
class LockHolder {
  public:
    LockHolder(const fs::path& db_path, std::chrono::milliseconds hold) {
        std::array<int, 2> ready{};
        if (pipe(ready.data()) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            sqlite3* db = nullptr;
            const bool locked =
                sqlite3_open(db_path.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
            const char byte = locked ? '1' : '0';
            if (write(ready[1], &byte, 1) != 1 || !locked) {
                _exit(2);
            }
            std::this_thread::sleep_for(hold);
            _exit(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 3);
        }
        close(ready[1]);
        char byte = 0;
        locked_ = read(ready[0], &byte, 1) == 1 && byte == '1';
        close(ready[0]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { wait(); }
    bool locked() const { return locked_; }
    // Waits until the lock is gone.
    void wait() {
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    bool locked_ = false;
};
#endif

// Another program holds a write lock for a moment: load waits for it instead of taking the
// file for an unreadable one.
TEST(DataFileFailure, ABrieflyLockedFileLoadsOnceTheLockGoes) {
    const OldFile old;
    LockHolder lock(old.dir / "data.db", std::chrono::milliseconds(300));
    ASSERT_TRUE(lock.locked());

    ItemStore loaded;
    EXPECT_EQ(load_items(loaded, old.dir.path()), LoadResult::loaded);
    EXPECT_EQ(names(loaded.pending_items), (std::vector<std::string>{"old 1", "old 2"}));
    EXPECT_FALSE(loaded.keep_unreadable_file);
}

// A lock held for longer than load waits makes the file busy, not unreadable: nothing is read,
// nothing is marked for keeping aside, and the file loads in full once the lock is gone.
TEST(DataFileFailure, AFileLockedLongerThanTheWaitIsBusy) {
    const OldFile old;
    LockHolder lock(old.dir / "data.db", std::chrono::milliseconds(1500));
    ASSERT_TRUE(lock.locked());

    ItemStore loaded;
    EXPECT_EQ(load_items(loaded, old.dir.path(), std::chrono::milliseconds(100)), LoadResult::busy);
    EXPECT_TRUE(loaded.pending_items.empty());
    EXPECT_TRUE(loaded.completed_items.empty());
    EXPECT_FALSE(loaded.keep_unreadable_file);

    lock.wait();
    EXPECT_EQ(load_items(loaded, old.dir.path(), std::chrono::milliseconds(100)),
              LoadResult::loaded);
    EXPECT_EQ(names(loaded.pending_items), (std::vector<std::string>{"old 1", "old 2"}));
    EXPECT_EQ(names(loaded.completed_items), (std::vector<std::string>{"old 3"}));
    old.expect_intact();
}

// Another program adds a row while the lists are in memory: the save keeps that program's
// version beside data.db under a name of its own and says where, instead of dropping the row.
// The same for a data.db another program made where there was none. A save with nobody else's
// change keeps nothing.
TEST(DataFileFailure, AnotherProgramsChangeIsKeptAsideAndTold) {
    for (const bool file_at_load : {true, false}) {
        SCOPED_TRACE(file_at_load ? "changed" : "made meanwhile");
        const OldFile old;
        ItemStore store;
        if (!file_at_load) {
            fs::remove(old.dir / "data.db");
        }
        ASSERT_EQ(load_items(store, old.dir.path()), LoadResult::loaded);
        if (!file_at_load) {
            ItemStore theirs = small_store();
            ASSERT_TRUE(save_items(theirs, old.dir.path()));
        }
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(utf8(old.dir / "data.db").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(other, "INSERT INTO 未完成 (名称, time, 备注) VALUES ('theirs', '', '')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(other);

        append_item(store, ListId::pending, item("mine", make_datetime(2031, 1, 1, 0, 0, 0), ""));
        DataFileNotice notice;
        ASSERT_TRUE(save_items(store, old.dir.path(), nullptr, &notice));
        EXPECT_EQ(notice.kind, DataFileNotice::Kind::changed_elsewhere);
        EXPECT_EQ(notice.path.parent_path(), data_file_path(old.dir.path()).parent_path());
        EXPECT_TRUE(notice.path.filename().string().starts_with("data.db.other-"))
            << notice.path.string();
        ItemStore theirs;
        const TempDir copy;
        fs::copy_file(notice.path, copy / "data.db");
        load_items(theirs, copy.path());
        EXPECT_EQ(names(theirs.pending_items).back(), "theirs");
        ItemStore mine;
        load_items(mine, old.dir.path());
        EXPECT_EQ(names(mine.pending_items).back(), "mine");

        // Its own file is no other program's change.
        DataFileNotice again;
        ASSERT_TRUE(save_items(store, old.dir.path(), nullptr, &again));
        EXPECT_EQ(again.kind, DataFileNotice::Kind::none);
        EXPECT_EQ(test::directory_entries(old.dir.path()).size(), 2U);
    }
}

// A writer in the middle of a transaction is waited for, not replaced under: a save that finds
// the lock gone in time goes ahead, one that does not fails with EBUSY and leaves the file.
TEST(DataFileFailure, ASaveWaitsForAnotherWritersLock) {
    const OldFile old;
    ItemStore store;
    load_items(store, old.dir.path());
    append_item(store, ListId::pending, item("mine", make_datetime(2031, 1, 1, 0, 0, 0), ""));
    {
        LockHolder lock(old.dir / "data.db", std::chrono::milliseconds(1500));
        ASSERT_TRUE(lock.locked());
        int error = 0;
        EXPECT_FALSE(
            save_items(store, old.dir.path(), &error, nullptr, std::chrono::milliseconds(100)));
        EXPECT_EQ(error, EBUSY);
        EXPECT_EQ(save_error_text(error), "data.db 正被其他程序使用");
    }
    old.expect_intact();
    LockHolder lock(old.dir / "data.db", std::chrono::milliseconds(300));
    ASSERT_TRUE(lock.locked());
    ASSERT_TRUE(save_items(store, old.dir.path()));
    ItemStore reloaded;
    load_items(reloaded, old.dir.path());
    EXPECT_EQ(names(reloaded.pending_items), (std::vector<std::string>{"old 1", "old 2", "mine"}));
}

// Windows programs rarely meet symbolic links, and Wine shows none to them: on Windows data.db is
// read and replaced as the file it names.
#if !defined(_WIN32)
// data.db as a symbolic link to a file in another folder: the save replaces the file the link
// names, written beside it; the link stays a link and its folder gets no other file.
TEST(DataFileFailure, ASaveThroughASymbolicLinkReplacesItsTarget) {
    const OldFile target;
    const TempDir link_dir;
    fs::create_directory(target.dir / "sub");
    fs::rename(target.dir / "data.db", target.dir / "sub" / "real.db");
    // A relative link through a second link, as people make them.
    fs::create_symlink("sub/real.db", target.dir / "hop.db");
    fs::create_symlink(target.dir / "hop.db", link_dir / "data.db");
    EXPECT_EQ(data_file_path(link_dir.path()), target.dir / "sub" / "real.db");

    ItemStore store;
    ASSERT_EQ(load_items(store, link_dir.path()), LoadResult::loaded);
    append_item(store, ListId::pending, item("new", make_datetime(2031, 1, 1, 0, 0, 0), ""));
    ASSERT_TRUE(save_items(store, link_dir.path()));

    EXPECT_TRUE(fs::is_symlink(link_dir / "data.db"));
    EXPECT_TRUE(fs::is_symlink(target.dir / "hop.db"));
    EXPECT_EQ(test::directory_entries(link_dir.path()), std::vector<std::string>{"data.db"});
    EXPECT_EQ(test::directory_entries(target.dir / "sub"), std::vector<std::string>{"real.db"});
    ItemStore reloaded;
    load_items(reloaded, target.dir / "sub");  // no data.db there: nothing
    EXPECT_TRUE(reloaded.pending_items.empty());
    load_items(reloaded, link_dir.path());
    EXPECT_EQ(names(reloaded.pending_items), (std::vector<std::string>{"old 1", "old 2", "new"}));
}

// A `..` after a linked folder: the system takes it in the folder linked to, not in the folder
// of the link. The load, the save, the lock's folder and the rescue copy all go where the system
// goes, and the save leaves no stray file where the text of the path would lead.
TEST(DataFileFailure, ADotDotAfterALinkedFolderLeadsWhereTheSystemGoes) {
    const OldFile far;  // far/data.db holds the old lists
    const TempDir run;
    fs::create_directories(far.dir / "deep");
    fs::rename(far.dir / "data.db", far.dir / "real.db");
    fs::create_symlink(far.dir / "deep", run / "sub");
    fs::create_symlink("sub/../real.db", run / "data.db");
    const fs::path real = fs::canonical(far.dir / "real.db");
    EXPECT_EQ(data_file_path(run.path()), real);

    ItemStore store;
    ASSERT_EQ(load_items(store, run.path()), LoadResult::loaded);
    EXPECT_EQ(names(store.pending_items), (std::vector<std::string>{"old 1", "old 2"}));
    append_item(store, ListId::pending, item("new", make_datetime(2031, 1, 1, 0, 0, 0), ""));
    ASSERT_TRUE(save_items(store, run.path()));
    EXPECT_EQ(test::directory_entries(run.path()), (std::vector<std::string>{"data.db", "sub"}));
    EXPECT_EQ(test::directory_entries(far.dir.path()),
              (std::vector<std::string>{"deep", "real.db"}));
    ItemStore reloaded;
    load_items(reloaded, run.path());
    EXPECT_EQ(names(reloaded.pending_items), (std::vector<std::string>{"old 1", "old 2", "new"}));

    // Before the file exists, the save's name and the lock's folder are worked out the same way.
    fs::remove(real);
    EXPECT_EQ(data_file_path(run.path()), real);

    // The rescue copy names the folder it was really written into.
    const fs::path rescued = save_rescue_copy(store, run / "sub" / ".." / "rescue");
    ASSERT_FALSE(rescued.empty());
    EXPECT_EQ(rescued.parent_path(), fs::canonical(far.dir / "rescue"));
    EXPECT_TRUE(fs::exists(rescued));
}

// A FIFO or a socket named data.db is not opened (a FIFO would hold the start until someone
// writes to it): the load says so, the file gets a second name beside it, and the save puts a
// regular data.db in its place.
TEST(DataFileFailure, WhatIsNotARegularFileIsNeitherOpenedNorLost) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "socket");
        const TempDir dir;
        const fs::path path = dir / "data.db";
        int sock = -1;
        if (fifo) {
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        } else {
            sock = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            ASSERT_LT(path.string().size(), sizeof address.sun_path);
            std::copy_n(path.c_str(), path.string().size(), address.sun_path);
            ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        // In a child that a timer ends: a hanging load fails the test instead of holding it.
        const int status = run_in_child([&] {
            alarm(10);
            ItemStore store;
            DataFileNotice notice;
            if (load_items(store, dir.path(), std::chrono::milliseconds(2000), &notice) !=
                LoadResult::loaded) {
                return 2;
            }
            return notice.kind == DataFileNotice::Kind::not_a_file && notice.path == path &&
                           store.keep_unreadable_file
                       ? 0
                       : 3;
        });
        ASSERT_EQ(status, 0);

        ItemStore store;
        DataFileNotice notice;
        load_items(store, dir.path(), std::chrono::milliseconds(2000), &notice);
        const fs::path kept = keep_unreadable_file_aside(store, dir.path());
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(kept.filename().string().starts_with("data.db.unreadable-"));
        append_item(store, ListId::pending, item("new", make_datetime(2031, 1, 1, 0, 0, 0), ""));
        ASSERT_TRUE(save_items(store, dir.path()));
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_EQ(fs::status(kept).type(), fifo ? fs::file_type::fifo : fs::file_type::socket);
        const std::vector<std::string> entries = test::directory_entries(dir.path());
        EXPECT_EQ(entries, (std::vector<std::string>{"data.db", kept.filename().string()}));
        if (sock >= 0) {
            close(sock);
        }
    }
}

// A data.db this user may not read: the load says so and reads nothing (an empty list must not
// pass for the user's lists), and the file stays as it is. A save over such a file gives the new
// one the owner's read and write, so that it can be written and read again.
TEST(DataFileFailure, AFileThatMayNotBeReadIsToldAndLeftAlone) {
    const OldFile old;
    const fs::path path = old.dir / "data.db";
    fs::permissions(path, fs::perms::none);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(old.dir.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
    const int status = run_in_child([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            return 200;
        }
        ItemStore store;
        DataFileNotice notice;
        if (load_items(store, old.dir.path(), std::chrono::milliseconds(2000), &notice) !=
            LoadResult::denied) {
            return 2;
        }
        if (notice.kind != DataFileNotice::Kind::no_permission || notice.path != path ||
            !store.pending_items.empty() || store.keep_unreadable_file) {
            return 3;
        }
        ItemStore fresh = small_store();
        if (!save_items(fresh, old.dir.path())) {
            return 4;
        }
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && (info.st_mode & 07777) == 0600 ? 0 : 5;
    });
    EXPECT_EQ(status, 0);
}

// A failed save says why, in the errno value its caller turns into plain words.
TEST(DataFileFailure, AFailedSaveGivesItsReason) {
    const OldFile old;
    ItemStore store = small_store();
    int error = 0;
    EXPECT_FALSE(save_items(store, old.dir / "missing", &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(save_error_text(error), "文件夹不存在");

    // A folder named data.db cannot be replaced by the new file, which is then removed.
    const TempDir folder;
    fs::create_directory(folder / "data.db");
    error = 0;
    EXPECT_FALSE(save_items(store, folder.path(), &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(save_error_text(error), "data.db 是一个文件夹");
    EXPECT_EQ(test::directory_entries(folder.path()), std::vector<std::string>{"data.db"});

    EXPECT_EQ(save_error_text(ENOSPC), "磁盘已满");
    old.expect_intact();
}

// A save into a folder this user may not write fails before data.db is touched, and says so.
TEST(DataFileFailure, ASaveIntoAFolderItMayNotWriteSaysSo) {
    const OldFile old;
    ItemStore store = small_store();
    fs::permissions(old.dir.path(), fs::perms(0555));
    const int status = run_in_child([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            return 200;
        }
        int child_error = 0;
        return save_items(store, old.dir.path(), &child_error) ? 201 : child_error;
    });
    fs::permissions(old.dir.path(), fs::perms(0755));
    EXPECT_EQ(status, EACCES);
    EXPECT_EQ(save_error_text(EACCES), "没有写入权限");
    old.expect_intact();
}
#endif

// The rescue copy is a new file named after the time, in a folder made for it when missing; a
// second copy in the same second takes the next free name and never replaces the first.
TEST(DataFileFailure, ARescueCopyIsANewFileThatLoads) {
    const TempDir dir;
    ItemStore store = small_store();
    const fs::path first = save_rescue_copy(store, dir / "data" / "velunor");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.parent_path(), dir / "data" / "velunor");
    const std::string name = first.filename().string();
    ASSERT_EQ(name.size(), std::string("data.db.rescued-YYYYMMDD-HHMMSS").size()) << name;
    EXPECT_TRUE(name.starts_with("data.db.rescued-20")) << name;
    EXPECT_EQ(name[24], '-') << name;

    const std::string bytes = read_bytes(first);
    append_item(store, ListId::pending, item("later", make_datetime(2031, 1, 1, 0, 0, 0), ""));
    const fs::path second = save_rescue_copy(store, dir / "data" / "velunor");
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    EXPECT_EQ(read_bytes(first), bytes);
    EXPECT_EQ(test::directory_entries(dir / "data" / "velunor").size(), 2U);

    // Renamed to data.db, a rescue copy is an ordinary data file.
    const TempDir other;
    fs::copy_file(second, other / "data.db");
    ItemStore loaded;
    load_items(loaded, other.path());
    EXPECT_EQ(names(loaded.pending_items), (std::vector<std::string>{"old 1", "old 2", "later"}));
    EXPECT_EQ(names(loaded.completed_items), (std::vector<std::string>{"old 3"}));

    // Where no file can be made, there is no copy.
    EXPECT_TRUE(save_rescue_copy(store, second / "sub").empty());
}

}  // namespace
}  // namespace velunor
