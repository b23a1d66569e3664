#include "system/run_directory.h"

#include "store_test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velunor {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

TEST(RunDirectory, ExecutableDirectoryHoldsThisProgram) {
    const fs::path dir = executable_directory();
    EXPECT_TRUE(dir.is_absolute());
#if defined(_WIN32)
    EXPECT_TRUE(fs::exists(dir / "run_directory_tests.exe"));
#else
    EXPECT_TRUE(fs::exists(dir / "run_directory_tests"));
#endif
}

TEST(RunDirectory, AWritableExecutableDirectoryIsUsed) {
    const TempDir exe;
    EXPECT_EQ(find_run_directory(exe.path()), exe.path());
}

// A folder named data.db beside the program can never be replaced by a saved file: the data goes
// to the per-user directory, and the probe leaves nothing behind.
TEST(RunDirectory, AFolderNamedDataDbSendsTheDataElsewhere) {
    const TempDir root;
    const fs::path exe = root.path() / "exe";
    fs::create_directories(exe / "data.db");
#if defined(_WIN32)
    const ScopedEnv env("LOCALAPPDATA", (root.path() / "local").string());
    const fs::path data_dir = root.path() / "local" / "Velunor";
#else
    const ScopedEnv env("XDG_DATA_HOME", (root.path() / "local").string());
    const fs::path data_dir = root.path() / "local" / "velunor";
#endif
    EXPECT_EQ(find_run_directory(exe, ""), data_dir);
    EXPECT_EQ(test::directory_entries(exe), std::vector<std::string>{"data.db"});
}

#if defined(_WIN32)

// A directory that cannot be written: its "parent" is a regular file. Without a usable
// %LOCALAPPDATA% the executable's directory is all there is.
TEST(RunDirectory, OtherwiseThePerUserDataDirectoryIsCreated) {
    const TempDir root;
    const fs::path file = root.path() / "file";
    { std::ofstream(file) << "x"; }
    const fs::path unwritable = file / "bin";
    const fs::path local = root.path() / "本地数据";

    struct Case {
        std::optional<std::string> local_app_data;
        fs::path expected;
    };
    const Case cases[] = {
        {reinterpret_cast<const char*>(local.u8string().c_str()), local / "Velunor"},
        {std::nullopt, unwritable},
        {"relative\\path", unwritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local_app_data.value_or("(unset)"));
        const ScopedEnv env("LOCALAPPDATA", c.local_app_data);
        EXPECT_EQ(find_run_directory(unwritable), c.expected);
        if (c.expected != unwritable) {
            EXPECT_TRUE(fs::is_directory(c.expected));
            fs::remove_all(c.expected);
        }
    }
}

// A copy in Program Files (in either of its forms, under any case) keeps its data per user,
// even when it could write beside itself.
TEST(RunDirectory, AnInstalledCopyUsesThePerUserDataDirectory) {
    const TempDir root;
    const fs::path programs = root.path() / "Program Files";
    const fs::path programs_x86 = root.path() / "Program Files (x86)";
    const fs::path bindir = programs / "Velunor";
    const fs::path bindir_x86 = programs_x86 / "Velunor";
    fs::create_directories(bindir);
    fs::create_directories(bindir_x86);
    const fs::path local = root.path() / "local";
    const ScopedEnv env("LOCALAPPDATA", local.string());
    const ScopedEnv env_programs("ProgramFiles", programs.string());
    const ScopedEnv env_programs_x86("ProgramFiles(x86)", programs_x86.string());
    const fs::path data_dir = local / "Velunor";

    struct Case {
        fs::path executable_dir;
        fs::path install_bindir;
    };
    const Case cases[] = {
        {bindir, ""},
        {bindir / "", ""},
        {bindir_x86, ""},
        {root.path() / "PROGRAM FILES" / "velunor", ""},
        {programs / "." / "Velunor", ""},
        {root.path() / "elsewhere", root.path() / "elsewhere"},
        // The per-user program folder, where installers that need no administrator put programs.
        {local / "Programs" / "Velunor", ""},
        {local / "programs" / "VELUNOR" / "", ""},
        {local / "Programs" / "Velunor" / "bin", ""},
    };
    fs::create_directories(local / "Programs" / "Velunor" / "bin");
    fs::create_directories(root.path() / "elsewhere");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable_dir.string() + " installed to " + c.install_bindir.string());
        EXPECT_EQ(find_run_directory(c.executable_dir, c.install_bindir), data_dir);
    }
    // A folder that only begins like Program Files is not in it.
    const fs::path lookalike = root.path() / "Program Files Backup";
    fs::create_directories(lookalike);
    EXPECT_EQ(find_run_directory(lookalike, ""), lookalike);
    EXPECT_EQ(find_run_directory(root.path(), ""), root.path());
    // A portable copy elsewhere in the user's folders keeps its data beside itself, even in
    // %LOCALAPPDATA% or a folder that only begins like Programs.
    for (const fs::path& portable : {local / "Portable" / "Velunor", local / "Programs Old"}) {
        SCOPED_TRACE(portable.string());
        fs::create_directories(portable);
        EXPECT_EQ(find_run_directory(portable, ""), portable);
    }
}

// A copy installed into the per-user program folder by an older version kept data.db beside
// itself. The new version reads that file once, saves into %LOCALAPPDATA%\Velunor from then on,
// and never touches the old file, which an uninstall leaves alone too.
TEST(RunDirectory, AnInstalledCopyCarriesItsOldDataFileOver) {
    const TempDir root;
    const fs::path local = root.path() / "local";
    const fs::path program = local / "Programs" / "Velunor";
    fs::create_directories(program);
    ASSERT_TRUE(test::write_bytes(program / "data.db", "old lists"));
    const ScopedEnv env("LOCALAPPDATA", local.string());

    const fs::path run_dir = find_run_directory(program);
    EXPECT_EQ(run_dir, local / "Velunor");
    EXPECT_TRUE(fs::is_directory(run_dir));
    EXPECT_EQ(find_load_directory(run_dir, program), program);

    // Once the lists have been saved in the data directory, they are read from there.
    ASSERT_TRUE(test::write_bytes(run_dir / "data.db", "saved lists"));
    EXPECT_EQ(find_run_directory(program), run_dir);
    EXPECT_EQ(find_load_directory(run_dir, program), run_dir);
    EXPECT_EQ(test::read_bytes(program / "data.db"), "old lists");
}

#else

// A directory that cannot be written even by root: its "parent" is a regular file.
TEST(RunDirectory, OtherwiseThePerUserDataDirectoryIsCreated) {
    const TempDir root;
    const fs::path file = root.path() / "file";
    { std::ofstream(file) << "x"; }
    const fs::path unwritable = file / "bin";

    struct Case {
        std::optional<std::string> xdg_data_home;
        fs::path expected;
    };
    const Case cases[] = {
        {root.path().string() + "/xdg", root.path() / "xdg" / "velunor"},
        {std::nullopt, root.path() / "home" / ".local" / "share" / "velunor"},
        {"", root.path() / "home" / ".local" / "share" / "velunor"},
        {"relative/path", root.path() / "home" / ".local" / "share" / "velunor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdg_data_home.value_or("(unset)"));
        const ScopedEnv home("HOME", (root.path() / "home").string());
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg_data_home);
        EXPECT_EQ(find_run_directory(unwritable), c.expected);
        EXPECT_TRUE(fs::is_directory(c.expected));
        EXPECT_EQ(find_run_directory(root.path() / "missing"), c.expected);
        fs::remove_all(c.expected);
    }
}

// An installed copy must not keep data.db beside itself: the bin directory it was installed to
// and the system's bin directories are never the run directory, even for root, who can write
// there, and whatever name the directory is given by.
TEST(RunDirectory, AnInstalledCopyUsesThePerUserDataDirectory) {
    const TempDir root;
    const fs::path bindir = root.path() / "prefix" / "bin";
    fs::create_directories(bindir);
    fs::create_directory_symlink(bindir, root.path() / "link");
    const fs::path data_dir = root.path() / "xdg" / "velunor";
    const ScopedEnv xdg("XDG_DATA_HOME", (root.path() / "xdg").string());

    struct Case {
        fs::path executable_dir;
        fs::path install_bindir;
    };
    const Case cases[] = {
        {bindir, bindir},
        {bindir / "", bindir},
        {root.path() / "link", bindir},
        {root.path() / "prefix" / "." / "bin", bindir},
        {"/usr/bin", ""},
        {"/usr/local/bin", ""},
        {"/bin", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable_dir.string() + " installed to " + c.install_bindir.string());
        EXPECT_EQ(find_run_directory(c.executable_dir, c.install_bindir), data_dir);
    }
    // The same program not installed, in a writable directory, keeps its data beside itself.
    EXPECT_EQ(find_run_directory(bindir, root.path() / "elsewhere"), bindir);
    EXPECT_EQ(find_run_directory(bindir, ""), bindir);

    // This build's own install directory counts, whatever prefix it was configured with.
    const fs::path installed = install_bin_directory();
    ASSERT_TRUE(installed.is_absolute()) << installed;
    if (fs::is_directory(installed)) {
        EXPECT_EQ(find_run_directory(installed), data_dir);
    }
}

// A folder everybody may write, where a data.db of another user cannot be replaced: the sticky
// bit allows that only to the file's or the folder's owner. The program runs as the user
// "nobody" in a child process (root may replace anything); it keeps its data beside itself only
// where a save can actually put a new data.db in place.
TEST(RunDirectory, ADataFileThatCannotBeReplacedSendsTheDataElsewhere) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to another user";
    }
    const TempDir root;
    fs::permissions(root.path(), fs::perms(0755));
    const fs::path exe = root.path() / "exe";
    const fs::path xdg = root.path() / "xdg";
    fs::create_directory(exe);
    fs::create_directory(xdg);
    fs::permissions(xdg, fs::perms(0777));
    const uid_t nobody = 65534;

    struct Case {
        const char* what;
        unsigned mode;       // of the program's folder
        bool data_file;      // a data.db is there
        uid_t data_owner;    // its owner
        bool beside_itself;  // the expected choice
    };
    const Case cases[] = {
        {"sticky folder, data.db of another user", 01777, true, 0, false},
        {"sticky folder, own data.db", 01777, true, nobody, true},
        {"sticky folder, no data.db yet", 01777, false, 0, true},
        {"plain folder, data.db of another user", 0777, true, 0, true},
        {"folder it may not write", 0755, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(exe / "data.db");
        if (c.data_file) {
            ASSERT_TRUE(test::write_bytes(exe / "data.db", "x"));
            ASSERT_EQ(chown((exe / "data.db").c_str(), c.data_owner, c.data_owner), 0);
        }
        ASSERT_EQ(chmod(exe.c_str(), c.mode), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            if (setgid(nobody) != 0 || setuid(nobody) != 0) {
                _exit(2);
            }
            setenv("XDG_DATA_HOME", xdg.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
            const fs::path chosen = find_run_directory(exe, "");
            _exit(chosen == exe ? 0 : chosen == xdg / "velunor" ? 1 : 3);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.beside_itself ? 0 : 1);
        // The probe leaves nothing behind.
        EXPECT_EQ(test::directory_entries(exe),
                  c.data_file ? std::vector<std::string>{"data.db"} : std::vector<std::string>{});
    }
}

#endif

// A data.db left beside a program that can no longer save there is read once when the per-user
// directory has none yet; from then on the lists live in the per-user directory.
TEST(RunDirectory, ADataFileLeftBesideTheProgramIsReadUntilThePerUserOneExists) {
    const TempDir root;
    const fs::path exe = root.path() / "exe";
    const fs::path data = root.path() / "data";
    fs::create_directory(exe);
    fs::create_directory(data);

    struct Case {
        const char* what;
        bool beside_program;
        bool in_data_dir;
        fs::path run_dir;
        fs::path expected;
    };
    const Case cases[] = {
        {"only beside the program", true, false, data, exe},
        {"in both", true, true, data, data},
        {"only in the data directory", false, true, data, data},
        {"nowhere", false, false, data, data},
        {"the program's own folder", true, false, exe, exe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(exe / "data.db");
        fs::remove(data / "data.db");
        if (c.beside_program) {
            ASSERT_TRUE(test::write_bytes(exe / "data.db", "x"));
        }
        if (c.in_data_dir) {
            ASSERT_TRUE(test::write_bytes(data / "data.db", "y"));
        }
        EXPECT_EQ(find_load_directory(c.run_dir, exe), c.expected);
    }
}

}  // namespace
}  // namespace velunor
