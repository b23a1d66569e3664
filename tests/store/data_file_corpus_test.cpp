// The damaged data.db corpus (tests/data, described by its manifest.txt): each file loads what
// it holds, and the next save keeps every file it could not read in full, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "store/data_file.h"
#include "store_test_support.h"

namespace velunor {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;

// One manifest entry: the corpus file's name, whether its load marks it for keeping aside, and the
// pending and completed item names it should load, in order.
struct CorpusFile {
    std::string file;
    bool kept = false;
    std::vector<std::string> pending;
    std::vector<std::string> completed;
};

// "-" is no row; otherwise the names joined by "|", an empty name being an empty field.
std::vector<std::string> names_field(const std::string& field) {
    std::vector<std::string> names;
    if (field == "-") {
        return names;
    }
    std::string name;
    std::istringstream in(field);
    while (std::getline(in, name, '|')) {
        names.push_back(name);
    }
    // getline drops a trailing empty field, so this puts it back: "a|" gives {"a", ""} and ""
    // gives {""}, while "-" returned earlier with no names.
    if (field.empty() || field.back() == '|') {
        names.emplace_back();
    }
    return names;
}

// Each line that is neither blank nor starting with '#' splits on ';' into file, kept flag,
// pending and completed; lines with fewer than four fields are skipped, and fields past the fourth
// are ignored.
std::vector<CorpusFile> read_manifest(const fs::path& corpus) {
    std::vector<CorpusFile> files;
    std::ifstream in(corpus / "manifest.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::string field;
        std::istringstream parts(line);
        while (std::getline(parts, field, ';')) {
            fields.push_back(field);
        }
        // Without this, "x;kept;a;" would split into three fields and be dropped; with it the
        // completed field is empty, which names_field reads as one empty name.
        if (line.back() == ';') {
            fields.emplace_back();
        }
        if (fields.size() >= 4) {
            files.push_back(
                {fields[0], fields[1] == "kept", names_field(fields[2]), names_field(fields[3])});
        }
    }
    return files;
}

std::vector<std::string> names(const ItemList& list) {
    std::vector<std::string> out;
    for (const ItemRecord& r : list) {
        out.push_back(r.name);
    }
    return out;
}

TEST(DataFileCorpus, EachFileLoadsWhatItHoldsAndIsKeptWhenNotReadInFull) {
    const fs::path corpus = VELUNOR_CORPUS_DIR;
    const std::vector<CorpusFile> files = read_manifest(corpus);
    // Catches a missing or misread manifest, which would otherwise pass with nothing checked.
    ASSERT_GE(files.size(), 20U) << "the manifest in " << corpus.string();
    for (const CorpusFile& c : files) {
        SCOPED_TRACE(c.file);
        const TempDir dir;
        const std::string original = read_bytes(corpus / c.file);
        // The corpus file is copied into a fresh directory, so the load and save never write to
        // the corpus itself.
        ASSERT_TRUE(test::write_bytes(dir / "data.db", original));

        ItemStore store;
        load_items(store, dir.path());
        EXPECT_EQ(names(store.pending_items), c.pending);
        EXPECT_EQ(names(store.completed_items), c.completed);
        EXPECT_EQ(store.keep_unreadable_file, c.kept);

        ASSERT_TRUE(save_items(store, dir.path()));
        const std::vector<std::string> entries = test::directory_entries(dir.path());
        // A kept file leaves two entries: the new data.db and the damaged original under its kept
        // name, whose bytes must be unchanged.
        if (c.kept) {
            ASSERT_EQ(entries.size(), 2U);
            EXPECT_TRUE(entries[1].starts_with("data.db.unreadable-")) << entries[1];
            EXPECT_EQ(read_bytes(dir / entries[1]), original) << "the kept file changed";
        } else {
            EXPECT_EQ(entries, std::vector<std::string>{"data.db"});
        }
        ItemStore reloaded;
        load_items(reloaded, dir.path());
        EXPECT_EQ(names(reloaded.pending_items), c.pending);
        EXPECT_EQ(names(reloaded.completed_items), c.completed);
        // The reload reads the new data.db in full, so it flags nothing and gives the same names
        // the damaged file yielded.
        EXPECT_FALSE(reloaded.keep_unreadable_file);
    }
}

}  // namespace
}  // namespace velunor
