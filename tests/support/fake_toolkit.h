// A toolkit without a display: it records everything the logic writes, answers message boxes
// and popup menus from a script, and lets a test act as the user.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_rules.h"
#include "platform/menu_rows.h"
#include "platform/toolkit.h"

namespace velunor::testing {

struct FakeControl {
    std::string text;
    bool visible = true;
    bool enabled = true;
    Rect geometry;
    std::optional<Rgb> text_colour;
    std::optional<Rgb> background;
    std::optional<std::array<Rgb, 3>> gradient;
    std::string accessible_name;
    bool selected = false;
};

struct FakeWindow {
    bool open = false;  // created and not destroyed
    bool destroy_requested = false;
    std::string caption;
    Rect geometry;
    std::optional<Rgb> background;
    int modal_opens = 0;
    int activations = 0;  // activate_window while open
    std::optional<Transparency> transparency;
    std::string accessible_name;
};

struct ShownMessage {
    std::string text;
    std::string caption;
    MessageButtons buttons;
    bool answer;
};

struct ShownMenu {
    MenuId menu;
    Point at;
    std::vector<MenuEntryId> visible_entries;  // in menu order
    MenuOpening opening = MenuOpening::pointer;
};

struct ListEntry {
    std::string text;
    int32_t value;
};

class FakeToolkit final : public Toolkit {
  public:
    FakeToolkit();

    // ---- what the test scripts ----
    // Answers for the next message boxes, in order (true = OK, false = Cancel, Esc or closed).
    // When none is left: Cancel, or OK for a box with OK alone.
    std::deque<bool> message_answers;
    // Entries chosen in the next popup menus, in order (nullopt = the menu is dismissed).
    std::deque<std::optional<MenuEntryId>> menu_choices;
    // What the user does while the next modal windows are open, in order. When none is left,
    // the user closes the window at once.
    std::deque<std::function<void(FakeToolkit&)>> modal_scripts;
    int screen_width = 1920;
    int screen_height = 1080;
    // Where the primary screen starts on the whole desktop.
    int screen_left = 0;
    int screen_top = 0;
    Point pointer{100, 200};
    // The date box's value when the edit window is created.
    DateTime date_on_open = 0.0;

    // ---- acting as the user (each delivers the event, then runs deferred work) ----
    void create_main_window();  // created event, then the window counts as shown
    void press(ControlId control, MouseButton button = MouseButton::left);
    void click(ControlId control);
    void tray(TrayEvent event);
    // Reports the tray icon shown in a notification area, or its area gone.
    void tray_shown(bool shown);
    // The Menu key or Shift+F10 with the focus on the control.
    void context_key(ControlId control);
    // A key of the panel, read by the program's page-key rule as a backend reads it.
    void panel_key(const PanelKeyPress& press);
    // Reports a change of the primary screen: set screen_* first.
    void screen_changed();
    void select(int32_t index);  // selects a list entry (-1: none)
    void type(ControlId control, const std::string& text) { set_text(control, text); }
    // Runs the tasks posted so far (from any thread); returns how many ran.
    int run_posted_tasks();
    // What a loop does between events: the posted tasks, then the chosen menu entries and the
    // deferred destruction.
    void idle();
    size_t posted_task_count() const;

    // ---- what the test inspects ----
    const FakeControl& control(ControlId id) const { return controls_[index(id)]; }
    const FakeWindow& window(WindowId id) const { return windows_[index(id)]; }
    const std::vector<ListEntry>& list_entries() const { return list_; }
    std::vector<ShownMessage> messages;
    std::vector<ShownMenu> menus;
    std::vector<unsigned char> tray_icon;
    std::vector<unsigned char> program_icon;
    std::string tray_tip;
    bool tray_created = false;
    bool date_enabled() const { return control(ControlId::日期框_到期时间).enabled; }
    bool menu_entry_visible(MenuEntryId id) const { return menu_rows_.visible(id); }
    // Every text ever written to a control, in order.
    std::vector<std::pair<ControlId, std::string>> text_log;

    // ---- Toolkit ----
    void set_event_handler(EventHandler* handler) override { handler_ = handler; }
    void set_caption(WindowId window, const std::string& caption) override;
    Rect window_geometry(WindowId window) const override;
    void set_window_geometry(WindowId window, const Rect& rect) override;
    void set_window_background(WindowId window, Rgb colour) override;
    void open_modal(WindowId window) override;
    void destroy_window(WindowId window) override;
    void activate_window(WindowId window) override;
    void apply_window_transparency(WindowId window, const Transparency& transparency) override;
    void set_text(ControlId control, const std::string& text) override;
    std::string text(ControlId control) const override;
    void set_visible(ControlId control, bool visible) override;
    bool is_visible(ControlId control) const;
    Rect geometry(ControlId control) const override;
    void set_geometry(ControlId control, const Rect& rect) override;
    void set_enabled(ControlId control, bool enabled) override;
    void set_text_colour(ControlId control, Rgb colour) override;
    void set_background(ControlId control, Rgb colour) override;
    void set_gradient(ControlId control, Rgb first, Rgb second, Rgb third) override;
    void list_clear() override;
    void list_add(const std::string& text, int32_t value) override;
    int32_t list_count() const override;
    int32_t list_selected() const override { return selected_; }
    std::string list_text(int32_t index) const override;
    int32_t list_value(int32_t index) const override;
    Point list_entry_position(int32_t index) const override;
    DateTime date_value() const override { return date_; }
    void set_date_value(DateTime value) override { date_ = value; }
    Rect primary_screen_geometry() const override {
        return {screen_left, screen_top, screen_width, screen_height};
    }
    Point pointer_position() const override { return pointer; }
    bool message_box(const std::string& text, const std::string& caption,
                     MessageButtons buttons) override;
    void set_menu_entry_visible(MenuEntryId entry, bool visible) override;
    void popup_menu(MenuId menu, Point at, MenuOpening opening) override;
    void set_program_icon(std::span<const unsigned char> ico_file) override {
        program_icon.assign(ico_file.begin(), ico_file.end());
    }
    void create_tray_icon(std::span<const unsigned char> ico_file, const std::string& tip) override;
    void set_accessible_name(WindowId window, const std::string& name) override;
    void set_accessible_name(ControlId control, const std::string& name) override;
    void set_selected(ControlId tab, bool selected) override;
    void post(std::function<void()> task) override;

  private:
    template <typename E>
    static size_t index(E e) {
        return static_cast<size_t>(e);
    }
    void reset_edit_controls();
    void deliver_after_handler();  // chosen menu entries, then deferred destruction
    void destroy_now(WindowId window);

    EventHandler* handler_ = nullptr;
    std::array<FakeControl, kControlCount> controls_{};
    std::array<FakeWindow, 2> windows_{};
    MenuRows menu_rows_;
    std::vector<ListEntry> list_;
    int32_t selected_ = -1;
    DateTime date_ = 0.0;
    int modal_depth_ = 0;  // open_modal calls running
    std::deque<MenuEntryId> chosen_;
    mutable std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
};

}  // namespace velunor::testing
