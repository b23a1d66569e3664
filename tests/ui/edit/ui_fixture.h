// The UI tests' program (tests/support/program_fixture.h) with helpers to fill its lists and read
// back what it saved.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "program_fixture.h"
#include "store/data_file.h"
#include "store/item_store.h"
#include "ui/list/item_list_view.h"

namespace velunor::testing {

inline ItemRecord item(const std::string& name, DateTime due, const std::string& note = {}) {
    ItemRecord r;
    r.name = name;
    r.due = due;
    r.note = note;
    return r;
}

inline std::vector<std::string> names(const ItemList& list) {
    std::vector<std::string> out;
    for (const auto& r : list) {
        out.push_back(r.name);
    }
    return out;
}

inline std::vector<std::string> entry_texts(const FakeToolkit& fake) {
    std::vector<std::string> out;
    for (const auto& e : fake.list_entries()) {
        out.push_back(e.text);
    }
    return out;
}

// Now is 10:00:00 on 4 May 2024.
class UiTest : public ::testing::Test, public Program {
  protected:
    UiTest() : Program(make_datetime(2024, 5, 4, 10, 0, 0)) { fake.date_on_open = clock.now(); }

    // Puts records into a list and shows that list, as the tabs would.
    void fill(ListId list, const std::vector<ItemRecord>& records) {
        for (const auto& r : records) {
            append_item(store, list, r);
        }
        state.list_mode = list == ListId::completed ? 1 : 0;
        refresh_item_list(ctx);
    }

    // What data.db holds now; empty lists when it does not exist.
    ItemStore saved() const {
        ItemStore loaded;
        load_items(loaded, dir.path());
        return loaded;
    }
    bool saved_file_exists() const { return std::filesystem::exists(dir.path() / "data.db"); }

    // The date box's value for a day counted from today, with today's time of day.
    static DateTime day(int offset) { return make_datetime(2024, 5, 4, 10, 0, 0) + offset; }
};

}  // namespace velunor::testing
