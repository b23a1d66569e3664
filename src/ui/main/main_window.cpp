#include "ui/main/main_window.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "countdown/display.h"
#include "platform/forms.h"
#include "store/data_file.h"
#include "system/file_ops.h"
#include "system/run_directory.h"
#include "ui/edit/edit_window.h"
#include "ui/list/item_list_view.h"
#include "ui/list/saving.h"
#include "ui/main/item_commands.h"
#include "ui/main/tray_icon.h"
#include "ui/main/tray_menu.h"

namespace velunor {

namespace {

constexpr const char* kMainCaption = "Velunorv0.7";
constexpr const char* kTrayTip = "Kobu";
constexpr int kWindowAlpha = 150;

// Reads data.db from where the lists live at start, waiting up to busy_wait for a lock.
// What the load found wrong with data.db is told once, after the window is up.
bool load_lists(Context& ctx, std::chrono::milliseconds busy_wait) {
    const bool from_run_dir = ctx.load_dir.empty();
    const std::filesystem::path& from = from_run_dir ? ctx.run_dir : ctx.load_dir;
    DataFileNotice notice;
    const LoadResult result = load_items(ctx.store, from, busy_wait, &notice);
    ctx.state.lists_loaded = result == LoadResult::loaded;
    ctx.state.data_file_denied = result == LoadResult::denied;
    // A file that could not be read gets its second name now, so that the user learns where it
    // is kept. One read from beyond the run directory stays as it is: no save replaces it.
    if (ctx.state.lists_loaded && from_run_dir && ctx.store.keep_unreadable_file) {
        if (const std::filesystem::path kept = keep_unreadable_file_aside(ctx.store, ctx.run_dir);
            !kept.empty()) {
            notice.path = kept;
        }
    }
    if (notice.kind != DataFileNotice::Kind::none && !ctx.state.load_notice_shown) {
        ctx.state.load_notice_shown = true;
        tell_data_file_notice(ctx, notice);
    }
    return ctx.state.lists_loaded;
}

// Which tab is marked: the shown list's tab has white text, the other black; both keep their
// plain grey background. A screen reader hears the shown tab as the selected one, and the list
// by the name of the list it shows.
void mark_tabs(Toolkit& tk, ControlId shown, ControlId other) {
    tk.set_text_colour(shown, kWhite);
    tk.set_text_colour(other, kBlack);
    tk.set_gradient(other, kGrey, kGrey, kGrey);
    tk.set_selected(shown, true);
    tk.set_selected(other, false);
    tk.set_accessible_name(ControlId::列表框_记录, std::string(form::control(shown).text));
}

// Pops up the list menu for the selected entry, at the given point.
void popup_list_menu(Context& ctx, Point at, MenuOpening opening) {
    Toolkit& tk = ctx.toolkit;
    // Counting down and completing only make sense for pending items.
    const bool pending = ctx.state.list_mode == kListPending;
    tk.set_menu_entry_visible(MenuEntryId::开始倒计时, pending);
    tk.set_menu_entry_visible(MenuEntryId::完成, pending);
    tk.popup_menu(MenuId::菜单_列表选项, at, opening);
}

// The lists are on disk, or safe in a rescue copy: an exit through exit() from here on needs
// no rescue copy of the saver's own.
void forget_saver_copy(Context& ctx) {
    if (ctx.saver != nullptr) {
        ctx.saver->forget_unsaved();
    }
}

}  // namespace

void show_pending_list(Context& ctx) {
    mark_tabs(ctx.toolkit, ControlId::标签_当前目标, ControlId::标签_完成记录);
    ctx.state.list_mode = kListPending;
    refresh_item_list(ctx);
}

void show_completed_list(Context& ctx) {
    mark_tabs(ctx.toolkit, ControlId::标签_完成记录, ControlId::标签_当前目标);
    ctx.state.list_mode = kListCompleted;
    refresh_item_list(ctx);
}

void open_list_menu(Context& ctx) {
    Toolkit& tk = ctx.toolkit;
    // The menu works on the entry selected before with the left button; without one there is
    // nothing to act on.
    if (tk.list_selected() == -1) {
        return;
    }
    popup_list_menu(ctx, tk.pointer_position(), MenuOpening::pointer);
}

void open_list_menu_from_keyboard(Context& ctx) {
    Toolkit& tk = ctx.toolkit;
    const int32_t selected = tk.list_selected();
    if (selected == -1) {
        return;
    }
    popup_list_menu(ctx, tk.list_entry_position(selected), MenuOpening::keyboard);
}

void open_tab_menu(Context& ctx) {
    ctx.toolkit.popup_menu(MenuId::菜单_当前目标, ctx.toolkit.pointer_position(),
                           MenuOpening::pointer);
}

void open_tab_menu_from_keyboard(Context& ctx, ControlId tab) {
    Toolkit& tk = ctx.toolkit;
    // At the tab's bottom-left corner: the tabs lie directly in the panel.
    const Rect panel = tk.window_geometry(WindowId::main);
    const Rect at = tk.geometry(tab);
    tk.popup_menu(MenuId::菜单_当前目标, {panel.left + at.left, panel.top + at.top + at.height},
                  MenuOpening::keyboard);
}

void show_page(Context& ctx, PageStep step) {
    const ControlId shown =
        ctx.state.list_mode == kListPending ? ControlId::标签_当前目标 : ControlId::标签_完成记录;
    if (form::page_tab_after(shown, step) == ControlId::标签_当前目标) {
        show_pending_list(ctx);
    } else {
        show_completed_list(ctx);
    }
}

void offer_tray_entries_in_tab_menu(Context& ctx, bool tray_shown) {
    ctx.toolkit.set_menu_entry_visible(MenuEntryId::当前目标_说明, !tray_shown);
    ctx.toolkit.set_menu_entry_visible(MenuEntryId::当前目标_退出, !tray_shown);
}

void place_main_window(Context& ctx) {
    Toolkit& tk = ctx.toolkit;
    // The window's right edge touches the right edge of the whole primary screen, which need
    // not be the leftmost one.
    const Rect screen = tk.primary_screen_geometry();
    Rect window = tk.window_geometry(WindowId::main);
    window.left = screen.left + screen.width - window.width;
    window.top = screen.top;
    tk.set_window_geometry(WindowId::main, window);
}

void setup_main_window(Context& ctx, Ticker& ticker) {
    Toolkit& tk = ctx.toolkit;
    tk.set_caption(WindowId::main, kMainCaption);
    tk.set_window_background(WindowId::main, kColourKey);
    tk.set_background(ControlId::列表框_记录, kColourKey);

    place_main_window(ctx);

    tk.set_text(ControlId::透明标签_差大值, "");
    tk.set_visible(ControlId::透明标签_停止, false);
    mark_tabs(tk, ControlId::标签_当前目标, ControlId::标签_完成记录);

    tk.set_program_icon(kTrayIconIco);
    tk.create_tray_icon(kTrayIconIco, kTrayTip);
    // The icon is not in a notification area yet (and may never be): until the toolkit says it
    // is, the tab menu carries its entries.
    offer_tray_entries_in_tab_menu(ctx, false);
    tk.apply_window_transparency(WindowId::main, {.alpha = kWindowAlpha,
                                                  .use_alpha = true,
                                                  .key = kColourKey,
                                                  .use_key = true,
                                                  .click_through = false});

    // A data.db that another program keeps locked is not read yet: the panel shows the clock,
    // and the lists are read after the first tick that finds the lock gone.
    if (!load_lists(ctx, std::chrono::milliseconds(2000))) {
        ticker.set_after_tick([&ctx] { load_lists_when_free(ctx); });
    }
    ctx.state.list_mode = kListPending;
    refresh_item_list(ctx);

    show_clock(ctx);
    // The ticker starts last: every label it writes already holds its first text.
    ctx.state.ticker_running = 1;
    ticker.start();
}

void teardown_main_window(Context& ctx, Ticker& ticker) {
    // The ticker reads the pending list and writes the clock labels; it has ended before the
    // lists are saved and before the window and its controls go.
    ctx.state.ticker_running = 0;
    ticker.stop_and_join();
    save_lists_at_exit(ctx);
}

void save_lists_at_exit(Context& ctx) {
    // The saver's last save ends before this one begins, so this one has the last word.
    settle_saves(ctx);
    // Lists never read are not the user's lists: they must not replace the file.
    if (!ctx.state.lists_loaded) {
        forget_saver_copy(ctx);
        return;
    }
    int error = EIO;
    DataFileNotice notice;
    const bool saved = save_items(ctx.store, ctx.run_dir, &error, &notice);
    if (const std::string kept = data_file_notice_text(notice); !kept.empty()) {
        // The window is going: told at once, and on the error stream as below.
        (void)std::fprintf(stderr, "%s\n", kept.c_str());
        ctx.toolkit.message_box(kept, kDataFileNoticeCaption, MessageButtons::ok);
    }
    if (saved || !ctx.state.unsaved_changes) {
        forget_saver_copy(ctx);
        return;
    }
    std::string text = save_failure_text(ctx, error);
    const std::filesystem::path rescued = save_rescue_copy(ctx.store, user_data_directory());
    if (rescued.empty()) {
        text += "\r\n项目也无法另存，本次的更改未能保存！";
    } else {
        text += "\r\n项目已另存为：" + file_ops::utf8_path(rescued);
        ctx.state.unsaved_changes = false;  // safe in the rescue file
        forget_saver_copy(ctx);
    }
    // Also on the error stream: a program ended by a signal or by the end of the session shows
    // no message box any more.
    (void)std::fprintf(stderr, "%s\n", text.c_str());
    ctx.toolkit.message_box(text, kSaveErrorCaption, MessageButtons::ok);
}

bool load_lists_when_free(Context& ctx) {
    if (ctx.state.lists_loaded) {
        return true;
    }
    // No wait: this runs on the window thread, once a second until the lock is gone.
    if (!load_lists(ctx, std::chrono::milliseconds(0))) {
        return false;
    }
    refresh_item_list(ctx);
    return true;
}

void MainWindowEvents::on_window_created(WindowId window) {
    if (window == WindowId::main) {
        setup_main_window(ctx_, ticker_);
    } else {
        setup_edit_window(ctx_);
    }
}

void MainWindowEvents::on_window_destroying(WindowId window) {
    if (window == WindowId::main) {
        teardown_main_window(ctx_, ticker_);
    }
}

void MainWindowEvents::on_tray_event(TrayEvent event) {
    open_tray_menu(ctx_, event);
}

void MainWindowEvents::on_tray_shown(bool shown) {
    offer_tray_entries_in_tab_menu(ctx_, shown);
}

void MainWindowEvents::on_context_key(ControlId control) {
    if (control == ControlId::列表框_记录) {
        open_list_menu_from_keyboard(ctx_);
    } else if (form::control(control).kind == ControlKind::tab_label) {
        open_tab_menu_from_keyboard(ctx_, control);
    }
}

void MainWindowEvents::on_page_key(PageStep step) {
    show_page(ctx_, step);
}

void MainWindowEvents::on_mouse_press(ControlId control, MouseButton button) {
    if (button == MouseButton::left) {
        switch (control) {
            case ControlId::透明标签_停止:
                stop_countdown(ctx_);
                break;
            case ControlId::标签_当前目标:
                show_pending_list(ctx_);
                break;
            case ControlId::标签_完成记录:
                show_completed_list(ctx_);
                break;
            default:
                break;
        }
        return;
    }
    switch (control) {
        case ControlId::标签_当前目标:
        case ControlId::标签_完成记录:
            open_tab_menu(ctx_);
            break;
        case ControlId::列表框_记录:
            open_list_menu(ctx_);
            break;
        default:
            break;
    }
}

void MainWindowEvents::on_button_click(ControlId control) {
    if (control == ControlId::按钮_增改_确认) {
        confirm_edit(ctx_);
    } else if (control == ControlId::按钮_增改_返回 || control == ControlId::按钮_说明_退出) {
        close_edit_window(ctx_);
    }
}

void MainWindowEvents::on_menu_entry(MenuEntryId entry) {
    struct MenuCommand {
        MenuEntryId entry;
        void (*run)(Context&);
    };
    // The command each popup menu entry runs.
    static constexpr MenuCommand kCommands[] = {
        {MenuEntryId::修改, modify_selected},    {MenuEntryId::开始倒计时, start_countdown},
        {MenuEntryId::删除, delete_selected},    {MenuEntryId::详情, show_details},
        {MenuEntryId::完成, complete_selected},  {MenuEntryId::新增目标, new_target},
        {MenuEntryId::当前目标_说明, show_help}, {MenuEntryId::当前目标_退出, exit_program},
        {MenuEntryId::说明, show_help},          {MenuEntryId::退出, exit_program},
    };
    static_assert(std::size(kCommands) == kMenuEntryCount);
    for (const MenuCommand& command : kCommands) {
        if (command.entry == entry) {
            command.run(ctx_);
            return;
        }
    }
}

void MainWindowEvents::on_screen_changed() {
    // The panel belongs at the corner of the primary screen as it is now.
    place_main_window(ctx_);
}

}  // namespace velunor
