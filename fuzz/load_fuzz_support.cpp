/*
 * Runs one fuzz input through the item load. The named files are written into a fresh "run" folder
 * inside one temporary folder made once per process, and load_items reads them. Then the checks:
 * every input file is byte for byte unchanged; no file was added or removed apart from SQLite's
 * -shm and a new empty -wal; and each loaded record has a UTF-8 name and note and a completed flag
 * that matches its list. A failed check prints its reason to stderr and aborts, so the fuzzer
 * records the input as a crash.
 */
#include "load_fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "common/text.h"
#include "store/data_file.h"
#include "store/item_store.h"

namespace velunor::fuzz {

namespace {

namespace fs = std::filesystem;

// Aborts instead of returning, so no later step runs on a state that is already wrong.
void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "load check failed: %s\n", what);
        std::abort();
    }
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// One folder for the whole run, emptied for each input.
const fs::path& work_folder() {
    // The static local is set up once, on the first call, so mkdtemp runs once per process and
    // every input reuses the same parent folder.
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "velunor-fuzz-XXXXXX").string();
        check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        return fs::path(pattern);
    }();
    return folder;
}

}  // namespace

void load_and_check(const Files& files) {
    const fs::path dir = work_folder() / "run";
    std::error_code ec;
    // The error_code form does not throw when the folder is missing, as it is for the first input.
    // Anything left behind makes create_directory return false, and the check aborts.
    fs::remove_all(dir, ec);
    check(fs::create_directory(dir), "create the folder");
    for (const auto& [name, bytes] : files) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        check(static_cast<bool>(out), "write an input file");
    }
    const std::set<std::string> before = entries(dir);

    ItemStore store;
    const LoadResult result = load_items(store, dir, std::chrono::milliseconds(0));
    // Nothing else uses this private folder, so any result other than loaded is a failure of the
    // load itself.
    check(result == LoadResult::loaded, "no other program holds a lock");

    for (const auto& [name, bytes] : files) {
        check(read_all(dir / name) == bytes, "the load changed a file it read");
    }
    // SQLite opens the WAL index of a database in WAL mode even to read it, and with it an empty
    // WAL file when there was none: files beside data.db, not a change of anything read.
    std::set<std::string> after = entries(dir);
    after.erase("data.db-shm");
    if (!before.contains("data.db-wal") && after.contains("data.db-wal")) {
        // ec also covers a file_size call that fails, for example because the file vanished.
        check(fs::file_size(dir / "data.db-wal", ec) == 0 && !ec, "an empty WAL file added");
        after.erase("data.db-wal");
    }
    check(after == before, "the load added or removed a file");
    for (const ListId id : {ListId::pending, ListId::completed}) {
        for (const ItemRecord& record : store.list(id)) {
            check(is_valid_utf8(record.name) && is_valid_utf8(record.note), "UTF-8 texts");
            check(record.completed == (id == ListId::completed ? 1 : 0), "completed flag");
        }
    }
    fs::remove_all(dir, ec);
}

}  // namespace velunor::fuzz
