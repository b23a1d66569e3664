#include "ui/main/item_commands.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/text.h"
#include "countdown/display.h"
#include "store/data_file.h"
#include "store/item_store.h"
#include "ui/edit/edit_window.h"
#include "ui/list/item_list_view.h"
#include "ui/list/saving.h"

namespace velunor {

namespace {

struct Selection {
    int32_t position = 0;  // the entry's value: the record's 1-based place in the list shown
    std::string text;
};

ListId shown_list(const ProgramState& state) {
    return state.list_mode == kListCompleted ? ListId::completed : ListId::pending;
}

// The selected entry of the list box, when there is one and its value names a record of the
// list shown.
std::optional<Selection> selected_entry(const Context& ctx) {
    const Toolkit& tk = ctx.toolkit;
    const int32_t index = tk.list_selected();
    if (index < 0) {
        return std::nullopt;
    }
    Selection selection{tk.list_value(index), tk.list_text(index)};
    const auto count = static_cast<int64_t>(ctx.store.list(shown_list(ctx.state)).size());
    if (selection.position < 1 || selection.position > count) {
        return std::nullopt;
    }
    return selection;
}

// The counted-down item is addressed by its place in pending_items. When the pending item at
// `removed` goes, the countdown stays on its own item: a removal before it moves it up one
// place, and the removal of the item itself ends the countdown.
void follow_pending_removal(Context& ctx, int32_t removed) {
    int32_t& counted = ctx.state.countdown_position;
    if (counted <= 0) {
        return;
    }
    if (removed < counted) {
        --counted;
    } else if (removed == counted) {
        stop_countdown(ctx);
    }
}

// How much of a note 详情 shows. A message box lays out its whole text before it appears, which
// takes seconds for a note of a megabyte and stops the clock meanwhile; the box also grows with
// every line. A longer note shows its beginning and says how much follows: the whole note is in
// the edit window's scrollable note box, which 修改 opens.
constexpr size_t kShownNoteCodePoints = 1000;
constexpr size_t kShownNoteLines = 20;

// The note as 详情 shows it: a short note as it is, a long one up to kShownNoteCodePoints code
// points and kShownNoteLines lines, then a line with the number of characters left out.
std::string shown_note(std::string_view note) {
    std::string_view shown = leading_code_points(note, kShownNoteCodePoints);
    size_t lines = 1;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\n' && ++lines > kShownNoteLines) {
            shown = shown.substr(0, i + 1);
            break;
        }
    }
    if (shown.size() == note.size()) {
        return std::string(note);
    }
    size_t left_out = 0;
    for (size_t pos = shown.size(); pos < note.size(); ++left_out) {
        pos += std::max<size_t>(utf8_sequence_length(note, pos), 1);
    }
    // The mark starts a line of its own; a line break just before it is not doubled.
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) {
        shown.remove_suffix(1);
    }
    return std::string(shown) + "\r\n……（以下还有 " + std::to_string(left_out) +
           " 个字符未显示，全文请在“修改”中查看）";
}

// After every confirmed change: the list box shows the changed list, and the lists are on
// disk at once. A failed save leaves the previous file whole and is reported.
void after_change(Context& ctx) {
    refresh_item_list(ctx);
    save_confirmed_change(ctx);
}

}  // namespace

void new_target(Context& ctx) {
    // The main window takes no input while the edit window is open; should a command arrive
    // anyway, it must not change what the open form works on.
    if (ctx.state.edit_window_open) {
        return;
    }
    // Until data.db has been read, an item added here could only be saved over the user's lists.
    if (!ctx.state.lists_loaded) {
        ctx.toolkit.message_box(ctx.state.data_file_denied
                                    ? "没有读取数据文件的权限，读入后才能新增项目。"
                                    : "数据文件正被其他程序占用，读入后才能新增项目，请稍后再试。",
                                "提醒", MessageButtons::ok);
        return;
    }
    ctx.state.edit_source = kEditSourcePending;
    open_edit_window(ctx, kEditModeAdd);
}

void modify_selected(Context& ctx) {
    if (ctx.state.edit_window_open) {
        return;
    }
    const auto selection = selected_entry(ctx);
    if (!selection) {
        return;
    }
    const ListId list = shown_list(ctx.state);
    copy_to_edit_buffer(ctx.store, list, selection->position);
    ctx.state.edit_source = list == ListId::completed ? kEditSourceCompleted : kEditSourcePending;
    open_edit_window(ctx, kEditModeModify);
}

void delete_selected(Context& ctx) {
    const auto selection = selected_entry(ctx);
    if (!selection) {
        return;
    }
    const std::string question = "是否删除 '" + selection->text + "' 记录？";
    if (!ctx.toolkit.message_box(question, "删除将无法恢复！", MessageButtons::ok_cancel)) {
        return;
    }
    const ListId list = shown_list(ctx.state);
    remove_item(ctx.store, list, selection->position);
    if (list == ListId::pending) {
        follow_pending_removal(ctx, selection->position);
    }
    after_change(ctx);
}

void complete_selected(Context& ctx) {
    // Only pending items can be completed; the completed list's entries are positions in the
    // other list.
    if (ctx.state.list_mode != kListPending) {
        return;
    }
    const auto selection = selected_entry(ctx);
    if (!selection) {
        return;
    }
    const std::string& name =
        ctx.store.pending_items[static_cast<size_t>(selection->position - 1)].name;
    const std::string question =
        "是否完成： '" + name + "' 项目\r\n提醒，完成后将无法返回到未完成！";
    if (!ctx.toolkit.message_box(question, "警告！", MessageButtons::ok_cancel)) {
        return;
    }
    complete_item(ctx.store, selection->position);
    follow_pending_removal(ctx, selection->position);
    after_change(ctx);
}

std::string details_text(const std::string& entry_text, const ItemRecord& record) {
    return "数据名： '" + entry_text + "' \r\n到期时间：" + datetime_to_text(record.due) +
           "\r\n备注：" + shown_note(record.note);
}

void show_details(Context& ctx) {
    const auto selection = selected_entry(ctx);
    if (!selection) {
        return;
    }
    const ItemRecord& record =
        ctx.store.list(shown_list(ctx.state))[static_cast<size_t>(selection->position - 1)];
    const std::string details = details_text(selection->text, record);
    ctx.toolkit.message_box(details, "详情", MessageButtons::ok);
}

}  // namespace velunor
