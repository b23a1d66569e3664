// The main window: its set-up and tear-down, the list view, the tabs and the popup menus, and
// the routing of its events to the commands.
#pragma once

#include "core/context.h"
#include "countdown/ticker.h"
#include "platform/toolkit.h"
#include "ui/list/item_list_view.h"

namespace velunor {

void show_pending_list(Context& ctx);    // left press on 标签_当前目标
void show_completed_list(Context& ctx);  // left press on 标签_完成记录
void open_list_menu(Context& ctx);       // right press on 列表框_记录
// The list menu asked for from the keyboard: it opens at the selected entry.
void open_list_menu_from_keyboard(Context& ctx);
void open_tab_menu(Context& ctx);  // right press on either tab
// The tab menu asked for from the keyboard on a tab: it opens at that tab.
void open_tab_menu_from_keyboard(Context& ctx, ControlId tab);
// Ctrl+Tab and the other page keys: the page the step leads to from the shown one.
void show_page(Context& ctx, PageStep step);
// Without a tray icon the tab menu offers the tray menu's "说明" and "退出" after "新增目标", so
// that help and the way out stay within reach; with one it holds "新增目标" alone.
void offer_tray_entries_in_tab_menu(Context& ctx, bool tray_shown);

// Puts the main window's top-right corner at the primary screen's top-right corner.
void place_main_window(Context& ctx);

// Runs when the main window exists and before it is first shown.
void setup_main_window(Context& ctx, Ticker& ticker);
// Runs when the main window is about to go: stops the ticker, saves the lists.
void teardown_main_window(Context& ctx, Ticker& ticker);

// The save at exit. A failure loses nothing when every change is on disk already; otherwise the
// lists go to a rescue file in the per-user data directory, and the user is told where. Lists
// that were never read (data.db stayed locked) are not saved.
void save_lists_at_exit(Context& ctx);

// Reads the lists, unless they are read already: true once they are. While another program
// keeps data.db locked they stay unread, and the ticker tries again after each tick.
bool load_lists_when_free(Context& ctx);

// Routes the toolkit's events to the handlers and commands.
class MainWindowEvents final : public EventHandler {
  public:
    MainWindowEvents(Context& ctx, Ticker& ticker) : ctx_(ctx), ticker_(ticker) {}
    void on_window_created(WindowId window) override;
    void on_window_destroying(WindowId window) override;
    void on_tray_event(TrayEvent event) override;
    void on_mouse_press(ControlId control, MouseButton button) override;
    void on_button_click(ControlId control) override;
    void on_menu_entry(MenuEntryId entry) override;
    void on_screen_changed() override;
    void on_tray_shown(bool shown) override;
    void on_context_key(ControlId control) override;
    void on_page_key(PageStep step) override;

  private:
    Context& ctx_;
    Ticker& ticker_;
};

}  // namespace velunor
