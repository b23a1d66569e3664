// The lock that keeps a second program off a run directory.
#include "system/instance_lock.h"

#include "store_test_support.h"

#if defined(_WIN32)
#include "child_process.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace velunor {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using State = InstanceLock::State;

#if defined(_WIN32)

VELUNOR_CHILD_ROLE(take_lock) {
    const InstanceLock lock(std::filesystem::path(std::u8string(argument.begin(), argument.end())));
    test::report_to_parent(std::to_string(static_cast<int>(lock.state())));
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

VELUNOR_CHILD_ROLE(sleep) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

// A child process that takes the lock on dir, reports the state it got and then waits to be
// killed.
class LockingChild {
  public:
    explicit LockingChild(const fs::path& dir) : child_("take_lock", utf8(dir)) {
        const std::string state = child_.read_line();
        if (state.empty()) {
            throw std::runtime_error("the child did not report");
        }
        state_ = static_cast<State>(std::stoi(state));
    }
    State state() const { return state_; }
    // TerminateProcess: the child gets no chance to release anything itself.
    void kill_hard() {
        child_.kill();
        child_.wait();
    }

  private:
    static std::string utf8(const fs::path& path) {
        const std::u8string text = path.u8string();
        return {text.begin(), text.end()};
    }
    test::ChildProcess child_;
    State state_ = State::unavailable;
};

#else

// A child process that takes the lock on dir, reports the state it got through a pipe and then
// waits to be killed.
class LockingChild {
  public:
    explicit LockingChild(const fs::path& dir) {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const InstanceLock lock(dir);
            const char state = static_cast<char>('0' + static_cast<int>(lock.state()));
            (void)!write(fds[1], &state, 1);
            for (;;) {
                pause();
            }
        }
        close(fds[1]);
        char state = 0;
        const bool got = read(fds[0], &state, 1) == 1;
        close(fds[0]);
        if (pid_ < 0 || !got) {
            throw std::runtime_error("the child did not report");
        }
        state_ = static_cast<State>(state - '0');
    }
    LockingChild(const LockingChild&) = delete;
    LockingChild& operator=(const LockingChild&) = delete;
    ~LockingChild() { kill_hard(); }

    State state() const { return state_; }
    // SIGKILL: the child gets no chance to release anything itself.
    void kill_hard() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    State state_ = State::unavailable;
};

#endif

TEST(InstanceLock, OneHolderPerDirectoryUntilItGoes) {
    const TempDir dir;
    const TempDir other;
    {
        const InstanceLock first(dir.path());
        EXPECT_EQ(first.state(), State::held);
        // A second open of the same lock file, even in this process, is kept out.
        const InstanceLock second(dir.path());
        EXPECT_EQ(second.state(), State::held_elsewhere);
        // Another directory has a lock of its own.
        const InstanceLock elsewhere(other.path());
        EXPECT_EQ(elsewhere.state(), State::held);
    }
    // The lock file stays behind; it does not keep the next start out.
    EXPECT_TRUE(fs::exists(dir.path() / kInstanceLockFileName));
    const InstanceLock again(dir.path());
    EXPECT_EQ(again.state(), State::held);
}

TEST(InstanceLock, AKilledHolderLeavesNoStaleLock) {
    const TempDir dir;
    LockingChild child(dir.path());
    ASSERT_EQ(child.state(), State::held);
    EXPECT_EQ(InstanceLock(dir.path()).state(), State::held_elsewhere);

    child.kill_hard();
    EXPECT_EQ(InstanceLock(dir.path()).state(), State::held);
}

TEST(InstanceLock, AHolderKeepsOutAnotherProcess) {
    const TempDir dir;
    const InstanceLock lock(dir.path());
    ASSERT_EQ(lock.state(), State::held);
    const LockingChild child(dir.path());
    EXPECT_EQ(child.state(), State::held_elsewhere);
}

// A program started by the holder must not inherit the lock and keep it after the holder ends.
#if defined(_WIN32)
// The child is started with handle inheritance on, as a program that passes it pipes would be.
TEST(InstanceLock, ProgramsStartedByTheHolderDoNotKeepIt) {
    const TempDir dir;
    std::optional<test::ChildProcess> sleeper;
    {
        const InstanceLock lock(dir.path());
        ASSERT_EQ(lock.state(), State::held);
        sleeper.emplace("sleep", "");
    }
    EXPECT_EQ(InstanceLock(dir.path()).state(), State::held);
    EXPECT_TRUE(sleeper->running());
}
#else
TEST(InstanceLock, ProgramsStartedByTheHolderDoNotKeepIt) {
    const TempDir dir;
    pid_t sleeper = -1;
    {
        const InstanceLock lock(dir.path());
        ASSERT_EQ(lock.state(), State::held);
        char sleep_name[] = "sleep";
        char seconds[] = "30";
        char* argv[] = {sleep_name, seconds, nullptr};
        ASSERT_EQ(posix_spawnp(&sleeper, "sleep", nullptr, nullptr, argv, environ), 0);
    }
    EXPECT_EQ(InstanceLock(dir.path()).state(), State::held);
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}
#endif

// No lock file can be made: the caller learns that nobody holds the lock, not that someone does.
TEST(InstanceLock, AnUnusableDirectoryIsUnavailableNotHeldElsewhere) {
    const TempDir root;
    const fs::path file = root.path() / "file";
    { std::ofstream(file) << "x"; }
    for (const fs::path& dir : {root.path() / "missing", file}) {
        SCOPED_TRACE(dir.string());
        EXPECT_EQ(InstanceLock(dir).state(), State::unavailable);
    }
}

}  // namespace
}  // namespace velunor
