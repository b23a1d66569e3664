// The window toolkit as the program's logic sees it: named controls and menus, plain values.
// The Qt backend (platform/qt) implements it for the desktop; tests use a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "common/datetime.h"

namespace velunor {

enum class WindowId { main, edit };

enum class ControlId {
    // main window
    透明标签_time,
    透明标签_日期,
    透明标签_差大值,
    透明标签_停止,
    标签_当前目标,
    标签_完成记录,
    列表框_记录,
    // edit window
    分组框_增改,
    透明标签1,
    编辑框_项目名,
    日期框_到期时间,
    透明标签2,
    编辑框_时,
    编辑框_分,
    编辑框_秒,
    编辑框_备注,
    按钮_增改_返回,
    按钮_增改_确认,
    分组框_说明,
    标签_说明,
    按钮_说明_退出,
};
inline constexpr int kControlCount = static_cast<int>(ControlId::按钮_说明_退出) + 1;

// The window a control belongs to.
constexpr WindowId window_of(ControlId id) {
    return static_cast<int>(id) <= static_cast<int>(ControlId::列表框_记录) ? WindowId::main
                                                                            : WindowId::edit;
}

enum class MenuId { 菜单_列表选项, 菜单_当前目标, 菜单_托盘 };

enum class MenuEntryId {
    修改,        // 菜单_列表选项
    开始倒计时,  // 菜单_列表选项
    删除,        // 菜单_列表选项
    详情,        // 菜单_列表选项
    完成,        // 菜单_列表选项
    新增目标,    // 菜单_当前目标
    // 菜单_当前目标, shown only while no tray icon is: the tray menu's two entries, so that help
    // and the way out are there on a desktop without a notification area
    当前目标_说明,
    当前目标_退出,
    说明,  // 菜单_托盘
    退出,  // 菜单_托盘
};
inline constexpr int kMenuEntryCount = static_cast<int>(MenuEntryId::退出) + 1;

enum class MouseButton { left, right };
enum class MessageButtons { ok, ok_cancel };

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kColourKey{255, 168, 255};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kGrey{128, 128, 128};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// What the user did on the tray icon; the values are the codes the tray reports.
enum class TrayEvent {
    left_release = 1,
    double_click = 2,
    context_menu = 3,
};

// What opened a popup menu. One the keyboard opened opens with its first entry active, so that a
// screen reader says it at once and Enter chooses it.
enum class MenuOpening { pointer, keyboard };

// Where a key that moves between the panel's pages goes: to the page after the shown one, or
// to the one before it (platform/input_rules.h says which keys these are).
enum class PageStep { previous, next };

// How a window lets the desktop show through: pixels of exactly `key` are not drawn and let the
// mouse through (with use_key); all others are drawn at alpha/255 (with use_alpha).
struct Transparency {
    int alpha = 255;
    bool use_alpha = false;
    Rgb key{};
    bool use_key = false;
    bool click_through = false;  // the whole window lets the mouse through
    friend bool operator==(const Transparency&, const Transparency&) = default;
};

// What the toolkit reports, always on the window thread.
class EventHandler {
  public:
    virtual ~EventHandler() = default;
    // A window and its controls exist and it has not been shown yet.
    virtual void on_window_created(WindowId window) = 0;
    // A window is about to go; its controls still exist.
    virtual void on_window_destroying(WindowId window) = 0;
    virtual void on_tray_event(TrayEvent event) = 0;
    virtual void on_mouse_press(ControlId control, MouseButton button) = 0;
    virtual void on_button_click(ControlId control) = 0;
    // A popup menu entry was chosen; delivered after the menu has closed.
    virtual void on_menu_entry(MenuEntryId entry) = 0;
    // The primary screen changed its size or place, or another screen became the primary one.
    virtual void on_screen_changed() {}
    // The tray icon came to be shown in a notification area (true), or its area went away
    // (false). Until the first report the icon counts as not shown.
    virtual void on_tray_shown(bool /*shown*/) {}
    // The keyboard asked for a control's context menu (the Menu key, Shift+F10).
    virtual void on_context_key(ControlId /*control*/) {}
    // The keyboard asked for another page of the panel.
    virtual void on_page_key(PageStep /*step*/) {}
};

class Toolkit {
  public:
    virtual ~Toolkit() = default;

    virtual void set_event_handler(EventHandler* handler) = 0;

    // Windows. Geometry is in screen pixels.
    virtual void set_caption(WindowId window, const std::string& caption) = 0;
    virtual Rect window_geometry(WindowId window) const = 0;
    virtual void set_window_geometry(WindowId window, const Rect& rect) = 0;
    virtual void set_window_background(WindowId window, Rgb colour) = 0;
    // Creates the window, reports it created, shows it; the program's other windows take no
    // input until it has been destroyed, and only then does the call return.
    virtual void open_modal(WindowId window) = 0;
    // Deferred: the window goes once the running handler has returned.
    virtual void destroy_window(WindowId window) = 0;
    // Brings an open window to the front with the keyboard focus in it; nothing when the window
    // is not open.
    virtual void activate_window(WindowId window) = 0;
    virtual void apply_window_transparency(WindowId window, const Transparency& transparency) = 0;

    // Controls. Geometry is in pixels inside the control's parent.
    virtual void set_text(ControlId control, const std::string& text) = 0;
    virtual std::string text(ControlId control) const = 0;
    virtual void set_visible(ControlId control, bool visible) = 0;
    virtual Rect geometry(ControlId control) const = 0;
    virtual void set_geometry(ControlId control, const Rect& rect) = 0;
    virtual void set_enabled(ControlId control, bool enabled) = 0;
    virtual void set_text_colour(ControlId control, Rgb colour) = 0;
    virtual void set_background(ControlId control, Rgb colour) = 0;
    virtual void set_gradient(ControlId control, Rgb first, Rgb second, Rgb third) = 0;

    // The list box 列表框_记录. Indexes count from 0; an index out of range gives the empty
    // text and the value -1; the selected index is -1 when nothing is selected.
    virtual void list_clear() = 0;
    virtual void list_add(const std::string& text, int32_t value) = 0;
    virtual int32_t list_count() const = 0;
    virtual int32_t list_selected() const = 0;
    virtual std::string list_text(int32_t index) const = 0;
    virtual int32_t list_value(int32_t index) const = 0;
    // The bottom-left corner of an entry, in screen pixels: where a menu for it opens when the
    // keyboard asks for one.
    virtual Point list_entry_position(int32_t index) const = 0;

    // The date box 日期框_到期时间: a date shown, with a hidden time of day.
    virtual DateTime date_value() const = 0;
    virtual void set_date_value(DateTime value) = 0;

    // The primary screen's place and size on the whole desktop, in screen pixels; with several
    // screens it need not start at 0, 0.
    virtual Rect primary_screen_geometry() const = 0;
    // The pointer, in screen pixels.
    virtual Point pointer_position() const = 0;

    // Blocks; no owner window; every window of the program is blocked meanwhile. True for OK;
    // closing the box counts as Cancel.
    virtual bool message_box(const std::string& text, const std::string& caption,
                             MessageButtons buttons) = 0;

    // Menus: the chosen entry arrives as on_menu_entry after the menu has closed.
    virtual void set_menu_entry_visible(MenuEntryId entry, bool visible) = 0;
    virtual void popup_menu(MenuId menu, Point at, MenuOpening opening) = 0;

    // The icon every window of the program carries, which taskbars show for it.
    virtual void set_program_icon(std::span<const unsigned char> ico_file) = 0;
    // The notification-area icon of the main window; its mouse actions arrive as on_tray_event.
    virtual void create_tray_icon(std::span<const unsigned char> ico_file,
                                  const std::string& tip) = 0;

    // What a screen reader says: a window's or a control's name, and whether a tab label is the
    // selected one. A toolkit without an accessibility service ignores them.
    virtual void set_accessible_name(WindowId /*window*/, const std::string& /*name*/) {}
    virtual void set_accessible_name(ControlId /*control*/, const std::string& /*name*/) {}
    virtual void set_selected(ControlId /*tab*/, bool /*selected*/) {}

    // Runs the task on the window thread, in order; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
};

}  // namespace velunor
