// The lists and data.db as the program sees them: a data file that another program keeps locked
// at start, and saves that fail after a change the user confirmed.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/snapshot_saver.h"
#include "store_test_support.h"
#include "ui/list/saving.h"
#include "ui/main/item_commands.h"
#include "ui/main/tray_menu.h"
#include "ui_fixture.h"

namespace velunor::testing {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The variable that names the per-user data directory's parent, and the directory's name there.
#if defined(_WIN32)
constexpr const char* kDataHomeVariable = "LOCALAPPDATA";
constexpr const char* kDataFolder = "Velunor";
#else
constexpr const char* kDataHomeVariable = "XDG_DATA_HOME";
constexpr const char* kDataFolder = "velunor";
#endif

// Another connection that holds an exclusive lock on a database until release().
class HeldLock {
  public:
    explicit HeldLock(const fs::path& database) {
        const std::u8string path = database.u8string();
        locked_ = sqlite3_open(reinterpret_cast<const char*>(path.c_str()), &db_) == SQLITE_OK &&
                  sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldLock() {
        release();
        sqlite3_close(db_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool locked() const { return locked_; }
    void release() {
        if (locked_) {
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
            locked_ = false;
        }
    }

  private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

class ListsOnDiskTest : public UiTest {
  protected:
    // data.db in the run directory with two pending items and one completed one.
    void save_three_items() {
        ItemStore old;
        append_item(old, ListId::pending, item("考试", day(1)));
        append_item(old, ListId::pending, item("生日", day(2)));
        append_item(old, ListId::completed, item("旧事", day(-1)));
        ASSERT_TRUE(save_items(old, dir.path()));
    }
    void add_through_the_form(const std::string& name) {
        fake.message_answers = {true};
        fake.modal_scripts.push_back([name](FakeToolkit& f) {
            f.type(ControlId::编辑框_项目名, name);
            f.set_date_value(day(3));
            f.click(ControlId::按钮_增改_确认);
        });
        new_target(ctx);
    }
    // Saves from now on on a saver thread, as the program does.
    void use_saver_thread() {
        saver_thread.emplace();
        ctx.saver = &*saver_thread;
    }
    // With a saver thread: waits for it and runs the tasks it posted, which take its outcomes.
    void settle() {
        if (saver_thread) {
            saver_thread->wait_idle();
            fake.run_posted_tasks();
        }
    }
    std::vector<ShownMessage> errors() const {
        std::vector<ShownMessage> out;
        for (const ShownMessage& m : fake.messages) {
            if (m.caption == "错误！") {
                out.push_back(m);
            }
        }
        return out;
    }

    // Declared after the program it posts to: its thread ends first.
    std::optional<SnapshotSaver> saver_thread;
};

// The same tests with the lists saved on the window thread and on a saver thread.
class SaveFailureTest : public ListsOnDiskTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            use_saver_thread();
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Saves, SaveFailureTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OnSaverThread" : "OnWindowThread";
                         });

// While another program keeps data.db locked the panel shows the clock and an empty list, adds
// nothing and, at exit, saves nothing over the file. Once the lock goes the lists appear within
// a tick, and the exit save holds them all.
TEST_F(ListsOnDiskTest, ALockedDataFileIsReadOnceTheLockGoesAndNeverReplacedMeanwhile) {
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released while running" : "held until exit");
        FakeToolkit tk;
        ItemStore items;
        ProgramState program;
        fs::remove_all(dir.path() / "data.db");
        save_three_items();
        const std::string bytes = test::read_bytes(dir.path() / "data.db");
        HeldLock lock(dir.path() / "data.db");
        ASSERT_TRUE(lock.locked());
        Context c{tk, items, program, clock, dir.path()};
        Ticker t{c};
        MainWindowEvents e{c, t};
        tk.set_event_handler(&e);

        tk.create_main_window();
        EXPECT_FALSE(program.lists_loaded);
        EXPECT_TRUE(tk.list_entries().empty());
        EXPECT_EQ(tk.text(ControlId::透明标签_time), "10:00:00");
        new_target(c);
        ASSERT_EQ(tk.messages.size(), 1U);
        EXPECT_EQ(tk.messages[0].caption, "提醒");
        EXPECT_EQ(tk.window(WindowId::edit).modal_opens, 0);

        if (released) {
            tk.run_posted_tasks();
            lock.release();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (tk.list_entries().size() != 2 && std::chrono::steady_clock::now() < end) {
                tk.run_posted_tasks();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_TRUE(program.lists_loaded);
            std::vector<std::string> shown;
            for (const auto& entry : tk.list_entries()) {
                shown.push_back(entry.text);
            }
            EXPECT_EQ(shown, (Strings{"考试", "生日"}));
        }
        e.on_window_destroying(WindowId::main);
        lock.release();

        EXPECT_EQ(test::directory_entries(dir.path()), Strings{"data.db"});
        if (released) {
            EXPECT_EQ(names(saved().pending_items), (Strings{"考试", "生日"}));
            EXPECT_EQ(names(saved().completed_items), Strings{"旧事"});
        } else {
            EXPECT_EQ(test::read_bytes(dir.path() / "data.db"), bytes);
        }
    }
}

// Saves into a folder that cannot be written: the first failure of a run is reported with the
// folder and the reason, later ones stay quiet; a save that works ends the run, and the next
// failure is reported again. The lists stay in memory throughout.
// A data.db kept aside is told once, in a message that comes after the window is up and names
// the file's new path: the damaged file found at start, and the version another program wrote
// while the program ran. Saves on the window thread and on a saver thread alike.
TEST_F(ListsOnDiskTest, AFileKeptAsideIsToldOnceWithWhereItWent) {
    for (const bool on_saver_thread : {false, true}) {
        SCOPED_TRACE(on_saver_thread ? "saver thread" : "window thread");
        for (const std::string& name : test::directory_entries(dir.path())) {
            fs::remove(dir.path() / name);
        }
        const std::string damaged = "this is a note, not a database\n";
        ASSERT_TRUE(test::write_bytes(dir.path() / "data.db", damaged));
        FakeToolkit tk;
        ItemStore items;
        ProgramState program;
        Context c{tk, items, program, clock, dir.path()};
        std::optional<SnapshotSaver> saver;
        if (on_saver_thread) {
            saver.emplace();
            c.saver = &*saver;
        }
        Ticker t{c};
        MainWindowEvents e{c, t};
        tk.set_event_handler(&e);
        // Takes what the saves posted, and the messages they post in turn.
        const auto settle_posts = [&] {
            if (saver) {
                saver->wait_idle();
            }
            tk.run_posted_tasks();
            tk.run_posted_tasks();
        };
        // The path a message names on its second line.
        const auto named_path = [](const std::string& text) {
            const std::string path = text.substr(text.find("\r\n") + 2);
            return fs::path(std::u8string(path.begin(), path.end()));
        };

        tk.create_main_window();
        EXPECT_TRUE(tk.messages.empty()) << "told while the window was being set up";
        settle_posts();
        ASSERT_EQ(tk.messages.size(), 1U);
        EXPECT_EQ(tk.messages[0].caption, "提醒");
        EXPECT_TRUE(
            tk.messages[0].text.starts_with("data.db 已损坏，无法完整读取。原文件已另存为：\r\n"))
            << tk.messages[0].text;
        const fs::path unreadable = named_path(tk.messages[0].text);
        EXPECT_EQ(test::read_bytes(unreadable), damaged);

        // Another program writes its own lists over data.db once the first save has made it.
        append_item(items, ListId::pending, item("我的", day(1)));
        save_confirmed_change(c);
        settle_posts();
        EXPECT_EQ(tk.messages.size(), 1U);
        ItemStore theirs;
        append_item(theirs, ListId::pending, item("别人的", day(2)));
        ASSERT_TRUE(save_items(theirs, dir.path()));
        append_item(items, ListId::pending, item("我的 2", day(3)));
        save_confirmed_change(c);
        settle_posts();
        ASSERT_EQ(tk.messages.size(), 2U);
        EXPECT_TRUE(
            tk.messages[1].text.starts_with("data.db 已被其他程序修改，修改后的文件已另存为：\r\n"))
            << tk.messages[1].text;
        const fs::path other = named_path(tk.messages[1].text);
        const test::TempDir copy;
        fs::copy_file(other, copy / "data.db");
        ItemStore kept;
        load_items(kept, copy.path());
        EXPECT_EQ(names(kept.pending_items), Strings{"别人的"});

        e.on_window_destroying(WindowId::main);
        EXPECT_EQ(tk.messages.size(), 2U) << "told again at exit";
        EXPECT_EQ(names(saved().pending_items), (Strings{"我的", "我的 2"}));
        EXPECT_EQ(test::directory_entries(dir.path()).size(), 3U);
    }
}

TEST_P(SaveFailureTest, AFailedSaveIsReportedOncePerRunOfFailures) {
    const fs::path blocked = dir.path() / "blocked";
    ASSERT_TRUE(test::write_bytes(blocked, "a file where the folder should be"));
    ctx.run_dir = blocked / "run";
    const std::string expected = "保存失败：无法写入 " + ctx.run_dir.string() + "\r\n文件夹不存在";

    add_through_the_form("甲");
    settle();
    ASSERT_EQ(errors().size(), 1U);
    EXPECT_EQ(errors()[0].text, expected);
    EXPECT_EQ(errors()[0].buttons, MessageButtons::ok);
    EXPECT_FALSE(fake.window(WindowId::edit).open);
    EXPECT_EQ(names(store.pending_items), Strings{"甲"});

    add_through_the_form("乙");
    settle();
    EXPECT_EQ(errors().size(), 1U);
    EXPECT_TRUE(state.unsaved_changes);

    fs::remove(blocked);
    fs::create_directories(ctx.run_dir);
    add_through_the_form("丙");
    settle();
    EXPECT_EQ(errors().size(), 1U);
    EXPECT_FALSE(state.unsaved_changes);
    ItemStore on_disk;
    load_items(on_disk, ctx.run_dir);
    EXPECT_EQ(names(on_disk.pending_items), (Strings{"甲", "乙", "丙"}));

    fs::remove_all(blocked);
    ASSERT_TRUE(test::write_bytes(blocked, "blocked again"));
    fake.select(0);
    fake.message_answers = {true};
    delete_selected(ctx);
    settle();
    ASSERT_EQ(errors().size(), 2U);
    EXPECT_EQ(errors()[1].text, expected);
    EXPECT_EQ(names(store.pending_items), (Strings{"乙", "丙"}));
}

// Changes in quick succession saved on the saver thread, and the exit right after the last one:
// the exit waits for the saver, so no older save lands after its own, and data.db ends with the
// newest lists. Nothing failed, so nothing is said.
TEST_F(ListsOnDiskTest, QuickChangesOnTheSaverThreadEndWithTheNewestListsAtExit) {
    use_saver_thread();
    fake.create_main_window();
    Strings added;
    for (int i = 1; i <= 40; ++i) {
        added.push_back("项目" + std::to_string(i));
        add_through_the_form(added.back());
    }
    settle();
    EXPECT_FALSE(state.unsaved_changes);
    EXPECT_EQ(names(saved().pending_items), added);

    for (int i = 0; i < 10; ++i) {
        fake.select(0);
        fake.message_answers = {true};
        delete_selected(ctx);
        added.erase(added.begin());
    }
    events.on_window_destroying(WindowId::main);
    fake.run_posted_tasks();

    EXPECT_EQ(names(saved().pending_items), added);
    EXPECT_FALSE(state.unsaved_changes);
    EXPECT_TRUE(errors().empty());
}

// The exit save fails: with a change not on disk, the lists go to a rescue file in the per-user
// data directory and the message names it; without one nothing is lost and nothing is said;
// when the rescue file cannot be written either, the message says that too. Through the tray's
// exit the message comes before the windows go, and there is one rescue file, not two. A change
// whose save on the saver thread failed gets the exit's message alone, not that one too.
TEST_F(ListsOnDiskTest, AFailedExitSaveWritesARescueFile) {
    const fs::path blocked = dir.path() / "blocked";
    ASSERT_TRUE(test::write_bytes(blocked, "a file where the folder should be"));
    struct Case {
        const char* what;
        bool changed;
        bool through_tray;
        fs::path data_home;
        const char* ending;  // how the message ends; nullptr: no message
        bool on_saver_thread = false;
    };
    const Case cases[] = {
        {"nothing unsaved", false, false, dir.path() / "xdg", nullptr},
        {"unsaved change", true, false, dir.path() / "xdg", "项目已另存为："},
        {"unsaved change, tray exit", true, true, dir.path() / "xdg2", "项目已另存为："},
        {"no data directory either", true, false, blocked / "xdg",
         "项目也无法另存，本次的更改未能保存！"},
        {"change saved on the saver thread", true, false, dir.path() / "xdg3", "项目已另存为：",
         true},
        {"saver thread, tray exit", true, true, dir.path() / "xdg4", "项目已另存为：", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeToolkit tk;
        ItemStore items;
        ProgramState program;
        Context exiting{tk, items, program, clock, blocked / "run"};
        Ticker t{exiting};
        MainWindowEvents e{exiting, t};
        tk.set_event_handler(&e);
        const test::ScopedEnv data_home(kDataHomeVariable, c.data_home.string());
        tk.create_main_window();
        append_item(items, ListId::pending, item("留下", day(1)));
        std::optional<SnapshotSaver> saver;
        if (c.on_saver_thread) {
            saver.emplace();
            exiting.saver = &*saver;
            save_confirmed_change(exiting);
        } else {
            program.unsaved_changes = c.changed;
        }

        if (c.through_tray) {
            exit_program(exiting);
            EXPECT_EQ(tk.messages.size(), 1U);
        }
        e.on_window_destroying(WindowId::main);
        tk.run_posted_tasks();

        if (c.ending == nullptr) {
            EXPECT_TRUE(tk.messages.empty());
            EXPECT_FALSE(fs::exists(c.data_home));
            continue;
        }
        ASSERT_EQ(tk.messages.size(), 1U);
        const ShownMessage& m = tk.messages[0];
        EXPECT_EQ(m.caption, "错误！");
        EXPECT_TRUE(m.text.starts_with("保存失败：无法写入 " + (blocked / "run").string() +
                                       "\r\n文件夹不存在\r\n"))
            << m.text;
        const std::string ending = c.ending;
        const size_t at = m.text.find(ending);
        ASSERT_NE(at, std::string::npos) << m.text;
        if (c.data_home == blocked / "xdg") {
            continue;
        }
        const fs::path rescued = m.text.substr(at + ending.size());
        EXPECT_EQ(rescued.parent_path(), c.data_home / kDataFolder);
        EXPECT_TRUE(rescued.filename().string().starts_with("data.db.rescued-"));
        EXPECT_EQ(test::directory_entries(c.data_home / kDataFolder).size(), 1U);
        const fs::path copy = dir.path() / "copy";
        fs::create_directories(copy);
        // Removed first: the Windows build's copy_file refuses to overwrite (it takes any two
        // files for the same one).
        fs::remove(copy / "data.db");
        fs::copy_file(rescued, copy / "data.db");
        ItemStore loaded;
        load_items(loaded, copy);
        EXPECT_EQ(names(loaded.pending_items), Strings{"留下"});
    }
}

}  // namespace
}  // namespace velunor::testing
