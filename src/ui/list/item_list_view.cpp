#include "ui/list/item_list_view.h"

#include <string>
#include <string_view>

#include "common/text.h"
#include "countdown/display.h"

namespace velunor {

namespace {

// List box sizing: 35 pixels per entry plus 25 for up to 9 entries; from 10 entries on a fixed
// 325 pixels, and the scroll bar reaches the rest.
constexpr int kEntryHeight = 35;
constexpr int kListPadding = 25;
constexpr int kFullListEntries = 10;
constexpr int kFullListHeight = 325;

int list_box_height(int32_t entries) {
    if (entries >= kFullListEntries) {
        return kFullListHeight;
    }
    return kEntryHeight * entries + kListPadding;
}

}  // namespace

void refresh_item_list(Context& ctx) {
    Toolkit& tk = ctx.toolkit;
    tk.list_clear();

    const ItemList* shown = nullptr;
    if (ctx.state.list_mode == kListPending) {
        shown = &ctx.store.pending_items;
    } else if (ctx.state.list_mode == kListCompleted) {
        shown = &ctx.store.completed_items;
    }
    if (shown != nullptr) {
        int32_t value = 1;
        for (const ItemRecord& record : *shown) {
            // Most names are shown whole: they go as they are, without a copy of each, which on
            // a long list is much of the window thread's time after a change.
            const std::string_view name = leading_code_points(record.name, kShownNameCodePoints);
            if (name.size() == record.name.size()) {
                tk.list_add(record.name, value++);
            } else {
                tk.list_add(std::string(name), value++);
            }
        }
    }

    const int time_height = tk.geometry(ControlId::透明标签_time).height;
    const Rect window = tk.window_geometry(WindowId::main);
    Rect list = tk.geometry(ControlId::列表框_记录);
    list.left = 0;
    list.top = time_height;
    list.width = window.width;

    const int32_t entries = tk.list_count();
    if (entries == 0) {
        list.height = 0;
        tk.set_geometry(ControlId::列表框_记录, list);
        tk.set_visible(ControlId::列表框_记录, false);
    } else {
        tk.set_visible(ControlId::列表框_记录, true);
        list.height = list_box_height(entries);
        tk.set_geometry(ControlId::列表框_记录, list);
    }

    Rect resized = window;
    resized.height = time_height + list.height;
    tk.set_window_geometry(WindowId::main, resized);
}

}  // namespace velunor
