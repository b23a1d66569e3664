#include "core/snapshot_saver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "store/data_file.h"
#include "store_test_support.h"
#include "temp_dir.h"

namespace velunor {
namespace {

namespace fs = std::filesystem;

// The lists after the n-th change: n pending items named 1..n.
ItemStore lists_after(int changes) {
    ItemStore store;
    for (int i = 1; i <= changes; ++i) {
        append_item(store, ListId::pending, test::item(std::to_string(i), 45000.0 + i, "备注"));
    }
    return store;
}

size_t pending_on_disk(const fs::path& dir) {
    ItemStore loaded;
    load_items(loaded, dir);
    return loaded.pending_items.size();
}

// Snapshots handed over faster than they are saved: data.db ends with the newest, the outcomes
// come oldest first, one `saved` call for each, and the last one is the newest snapshot's.
TEST(SnapshotSaver, QuickSnapshotsEndWithTheNewestOnDisk) {
    const test::TempDir dir;
    SnapshotSaver saver;
    std::atomic<int> calls{0};
    constexpr int kChanges = 200;
    for (int n = 1; n <= kChanges; ++n) {
        EXPECT_EQ(saver.submit(lists_after(n), dir.path(), [&calls] { ++calls; }),
                  static_cast<uint64_t>(n));
    }
    saver.wait_idle();

    EXPECT_EQ(pending_on_disk(dir.path()), static_cast<size_t>(kChanges));
    std::vector<uint64_t> tickets;
    while (const auto outcome = saver.take_outcome()) {
        EXPECT_TRUE(outcome->saved);
        tickets.push_back(outcome->ticket);
    }
    ASSERT_FALSE(tickets.empty());
    EXPECT_EQ(tickets.back(), saver.newest_ticket());
    EXPECT_TRUE(std::is_sorted(tickets.begin(), tickets.end()));
    EXPECT_EQ(std::adjacent_find(tickets.begin(), tickets.end()), tickets.end());
    EXPECT_EQ(calls.load(), static_cast<int>(tickets.size()));
}

// A saver that goes while a snapshot still waits saves it first: nothing handed over is lost.
TEST(SnapshotSaver, TheWaitingSnapshotIsSavedBeforeTheSaverGoes) {
    const test::TempDir dir;
    {
        SnapshotSaver saver;
        for (int n = 1; n <= 30; ++n) {
            saver.submit(lists_after(n), dir.path(), {});
        }
    }
    EXPECT_EQ(pending_on_disk(dir.path()), 30U);
}

// A damaged data.db is kept aside once. Snapshots taken before the window thread hears that it
// is done still ask for it, and must not put the new, good file aside as well.
TEST(SnapshotSaver, ADamagedFileIsKeptAsideOnce) {
    const test::TempDir dir;
    const std::string damaged = "not a database, but maybe the only copy of something";
    ASSERT_TRUE(test::write_bytes(dir.path() / "data.db", damaged));
    SnapshotSaver saver;
    for (int n = 1; n <= 5; ++n) {
        ItemStore snapshot = lists_after(n);
        snapshot.keep_unreadable_file = true;
        saver.submit(std::move(snapshot), dir.path(), {});
        if (n == 1) {
            saver.wait_idle();  // the first one is saved before the others come
        }
    }
    saver.wait_idle();

    const std::vector<std::string> entries = test::directory_entries(dir.path());
    ASSERT_EQ(entries.size(), 2U);
    for (const std::string& name : entries) {
        if (name != "data.db") {
            EXPECT_EQ(test::read_bytes(dir.path() / name), damaged) << name;
        }
    }
    EXPECT_EQ(pending_on_disk(dir.path()), 5U);
}

// A save that fails says so, with the reason.
TEST(SnapshotSaver, AFailedSaveGivesItsReason) {
    const test::TempDir dir;
    ASSERT_TRUE(test::write_bytes(dir.path() / "blocked", "a file where a folder should be"));
    SnapshotSaver saver;
    saver.submit(lists_after(1), dir.path() / "blocked" / "run", {});
    saver.wait_idle();
    const auto outcome = saver.take_outcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->saved);
    EXPECT_NE(outcome->error, 0);
    EXPECT_FALSE(saver.take_outcome().has_value());
}

}  // namespace
}  // namespace velunor
