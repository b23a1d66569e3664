/*
 * Stands in for a display toolkit: controls and the two windows live in arrays indexed by their
 * ids and start from the form tables. Each method that acts as the user hands its event to the
 * handler, if one is set, then calls deliver_after_handler. That call delivers menu entries chosen
 * in popup_menu and carries out destroy_window requests. open_modal runs the next scripted user
 * step with modal_depth_ raised, so a main window asked to go waits until the outermost modal
 * returns. Tasks from post wait under a mutex until run_posted_tasks or idle runs them on the
 * calling thread.
 */
#include "fake_toolkit.h"

#include <algorithm>
#include <utility>

#include "platform/forms.h"

namespace velunor::testing {

namespace {

// A control as its form defines it.
FakeControl from_form(const ControlForm& form) {
    // A fresh control, so visibility, enabled state, colours, gradient, accessible name and
    // selection all go back to their defaults; only the rectangle and text come from the form.
    FakeControl control;
    control.geometry = form.rect;
    control.text = std::string(form.text);
    return control;
}

}  // namespace

// The main window gets its form size at the origin; the edit window's geometry stays empty until
// open_modal centres it.
FakeToolkit::FakeToolkit() {
    for (const ControlForm& f : form::kControls) {
        controls_[index(f.id)] = from_form(f);
    }
    const WindowForm& main = form::window(WindowId::main);
    windows_[index(WindowId::main)].geometry = {0, 0, main.width, main.height};
}

// Only the edit window's controls go back to their form state; what the logic wrote to main-window
// controls stays.
void FakeToolkit::reset_edit_controls() {
    for (const ControlForm& f : form::kControls) {
        if (window_of(f.id) == WindowId::edit) {
            controls_[index(f.id)] = from_form(f);
        }
    }
    date_ = date_on_open;
}

// The window counts as open before the handler runs, so the handler sees it open.
void FakeToolkit::create_main_window() {
    auto& w = windows_[index(WindowId::main)];
    w.open = true;
    if (handler_ != nullptr) {
        handler_->on_window_created(WindowId::main);
    }
    deliver_after_handler();
}

void FakeToolkit::press(ControlId control, MouseButton button) {
    if (handler_ != nullptr) {
        handler_->on_mouse_press(control, button);
    }
    deliver_after_handler();
}

void FakeToolkit::click(ControlId control) {
    if (handler_ != nullptr) {
        handler_->on_button_click(control);
    }
    deliver_after_handler();
}

void FakeToolkit::tray(TrayEvent event) {
    if (handler_ != nullptr) {
        handler_->on_tray_event(event);
    }
    deliver_after_handler();
}

void FakeToolkit::tray_shown(bool shown) {
    if (handler_ != nullptr) {
        handler_->on_tray_shown(shown);
    }
    deliver_after_handler();
}

void FakeToolkit::context_key(ControlId control) {
    if (handler_ != nullptr) {
        handler_->on_context_key(control);
    }
    deliver_after_handler();
}

void FakeToolkit::panel_key(const PanelKeyPress& press) {
    // A key with no page step reaches no handler, but deferred work still runs.
    if (const std::optional<PageStep> step = page_step_for_key(press);
        step && handler_ != nullptr) {
        handler_->on_page_key(*step);
    }
    deliver_after_handler();
}

void FakeToolkit::screen_changed() {
    if (handler_ != nullptr) {
        handler_->on_screen_changed();
    }
    deliver_after_handler();
}

void FakeToolkit::select(int32_t index) {
    // An index outside the list, such as 0 on an empty list, clears the selection rather than
    // keeping the old one.
    selected_ = (index >= 0 && index < list_count()) ? index : -1;
}

void FakeToolkit::deliver_after_handler() {
    // The handler may open another popup menu for an entry, which queues more choices; the loop
    // delivers those too, in order.
    while (!chosen_.empty()) {
        const MenuEntryId entry = chosen_.front();
        chosen_.pop_front();
        if (handler_ != nullptr) {
            handler_->on_menu_entry(entry);
        }
    }
    // The main window going while the edit window is open ends the edit window first; the main
    // window goes once the edit window's open_modal is done.
    FakeWindow& edit = windows_[index(WindowId::edit)];
    if (edit.destroy_requested ||
        (edit.open && windows_[index(WindowId::main)].destroy_requested)) {
        destroy_now(WindowId::edit);
        // Inside a modal the main window's request stays set; open_modal, back at depth 0, calls
        // this again and the main window goes then.
        if (modal_depth_ > 0) {
            return;
        }
    }
    if (windows_[index(WindowId::main)].destroy_requested) {
        destroy_now(WindowId::main);
    }
}

void FakeToolkit::destroy_now(WindowId window) {
    auto& w = windows_[index(window)];
    // The request is cleared even for a closed window, so a request on a window that is not open
    // is dropped.
    w.destroy_requested = false;
    if (!w.open) {
        return;
    }
    if (handler_ != nullptr) {
        // The handler is told while the window still counts as open.
        handler_->on_window_destroying(window);
    }
    w.open = false;
}

int FakeToolkit::run_posted_tasks() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(posted_mutex_);
        // Swapping under the lock lets the tasks run without it; a task that posts adds to the
        // emptied queue, and that task waits for the next call.
        tasks.swap(posted_);
    }
    for (auto& task : tasks) {
        task();
    }
    // Counts only the tasks taken in this call.
    return static_cast<int>(tasks.size());
}

void FakeToolkit::idle() {
    run_posted_tasks();
    deliver_after_handler();
}

size_t FakeToolkit::posted_task_count() const {
    std::lock_guard lock(posted_mutex_);
    return posted_.size();
}

void FakeToolkit::set_caption(WindowId window, const std::string& caption) {
    windows_[index(window)].caption = caption;
}

Rect FakeToolkit::window_geometry(WindowId window) const {
    return windows_[index(window)].geometry;
}

void FakeToolkit::set_window_geometry(WindowId window, const Rect& rect) {
    windows_[index(window)].geometry = rect;
}

void FakeToolkit::set_window_background(WindowId window, Rgb colour) {
    windows_[index(window)].background = colour;
}

void FakeToolkit::open_modal(WindowId window) {
    auto& w = windows_[index(window)];
    // A window already open gets no handler call, no script and no extra count in modal_opens.
    if (w.open) {
        return;
    }
    if (window == WindowId::edit) {
        reset_edit_controls();
        // Centred on the primary screen as set now, so a test changes screen_* before opening the
        // edit window to move it.
        w.geometry = form::centred(WindowId::edit, primary_screen_geometry());
    }
    w.open = true;
    // Clears any request left over from before, so it cannot close the new opening at once.
    w.destroy_requested = false;
    ++w.modal_opens;
    if (handler_ != nullptr) {
        handler_->on_window_created(window);
    }
    ++modal_depth_;
    if (!modal_scripts.empty()) {
        // The script leaves the queue before it runs, so a modal it opens takes the next script.
        auto script = std::move(modal_scripts.front());
        modal_scripts.pop_front();
        script(*this);
    }
    --modal_depth_;
    // The user leaves a window still open after the script by closing it.
    if (w.open) {
        destroy_now(window);
    }
    // A main window asked to go meanwhile goes now, before open_modal returns (a real toolkit
    // lets it go once the running handler has returned).
    if (modal_depth_ == 0) {
        deliver_after_handler();
    }
}

void FakeToolkit::activate_window(WindowId window) {
    // Activations of a window that is not open are not counted.
    if (auto& w = windows_[index(window)]; w.open) {
        ++w.activations;
    }
}

void FakeToolkit::destroy_window(WindowId window) {
    // Only marks the window; it goes in deliver_after_handler, after the running handler returns.
    windows_[index(window)].destroy_requested = true;
}

void FakeToolkit::apply_window_transparency(WindowId window, const Transparency& transparency) {
    windows_[index(window)].transparency = transparency;
}

void FakeToolkit::set_text(ControlId control, const std::string& text) {
    controls_[index(control)].text = text;
    // Every write is logged, even one that repeats the current text; type() writes through here
    // too.
    text_log.emplace_back(control, text);
}

std::string FakeToolkit::text(ControlId control) const {
    return controls_[index(control)].text;
}

void FakeToolkit::set_visible(ControlId control, bool visible) {
    controls_[index(control)].visible = visible;
}

bool FakeToolkit::is_visible(ControlId control) const {
    return controls_[index(control)].visible;
}

Rect FakeToolkit::geometry(ControlId control) const {
    return controls_[index(control)].geometry;
}

void FakeToolkit::set_geometry(ControlId control, const Rect& rect) {
    controls_[index(control)].geometry = rect;
}

void FakeToolkit::set_enabled(ControlId control, bool enabled) {
    controls_[index(control)].enabled = enabled;
}

void FakeToolkit::set_text_colour(ControlId control, Rgb colour) {
    controls_[index(control)].text_colour = colour;
}

void FakeToolkit::set_background(ControlId control, Rgb colour) {
    controls_[index(control)].background = colour;
}

void FakeToolkit::set_gradient(ControlId control, Rgb first, Rgb second, Rgb third) {
    controls_[index(control)].gradient = std::array<Rgb, 3>{first, second, third};
}

void FakeToolkit::list_clear() {
    list_.clear();
    selected_ = -1;
}

void FakeToolkit::list_add(const std::string& text, int32_t value) {
    list_.push_back({text, value});
}

int32_t FakeToolkit::list_count() const {
    return static_cast<int32_t>(list_.size());
}

std::string FakeToolkit::list_text(int32_t index) const {
    // Out of range, the text is empty; list_value gives -1 in the same case.
    return (index >= 0 && index < list_count()) ? list_[static_cast<size_t>(index)].text
                                                : std::string();
}

int32_t FakeToolkit::list_value(int32_t index) const {
    return (index >= 0 && index < list_count()) ? list_[static_cast<size_t>(index)].value : -1;
}

Point FakeToolkit::list_entry_position(int32_t index) const {
    // Entries 35 pixels high from the list box's top, in a main window placed where it is.
    const Rect window = window_geometry(WindowId::main);
    const Rect list = control(ControlId::列表框_记录).geometry;
    // For a main window at (100, 50) and the list box at (10, 20), index 0 gives (110, 105).
    return {window.left + list.left, window.top + list.top + (35 * (index + 1))};
}

void FakeToolkit::set_accessible_name(WindowId window, const std::string& name) {
    windows_[index(window)].accessible_name = name;
}

void FakeToolkit::set_accessible_name(ControlId control, const std::string& name) {
    controls_[index(control)].accessible_name = name;
}

void FakeToolkit::set_selected(ControlId tab, bool selected) {
    controls_[index(tab)].selected = selected;
}

bool FakeToolkit::message_box(const std::string& text, const std::string& caption,
                              MessageButtons buttons) {
    // Unscripted, the user presses the only button of a box with OK alone.
    bool answer = buttons == MessageButtons::ok;
    if (!message_answers.empty()) {
        answer = message_answers.front();
        message_answers.pop_front();
    }
    messages.push_back({text, caption, buttons, answer});
    return answer;
}

void FakeToolkit::set_menu_entry_visible(MenuEntryId entry, bool visible) {
    menu_rows_.set_visible(entry, visible);
}

void FakeToolkit::popup_menu(MenuId menu, Point at, MenuOpening opening) {
    ShownMenu shown{menu, at, {}, opening};
    // The shown entries follow menu_rows_, in menu order, as the menu would list them.
    for (const MenuEntryForm& row : menu_rows_.shown(menu)) {
        shown.visible_entries.push_back(row.entry);
    }
    std::optional<MenuEntryId> choice;
    if (!menu_choices.empty()) {
        choice = menu_choices.front();
        menu_choices.pop_front();
    }
    // Only an entry the menu shows can be chosen.
    if (choice && std::find(shown.visible_entries.begin(), shown.visible_entries.end(), *choice) !=
                      shown.visible_entries.end()) {
        chosen_.push_back(*choice);
    }
    menus.push_back(std::move(shown));
}

void FakeToolkit::create_tray_icon(std::span<const unsigned char> ico_file,
                                   const std::string& tip) {
    tray_icon.assign(ico_file.begin(), ico_file.end());
    tray_tip = tip;
    tray_created = true;
}

void FakeToolkit::post(std::function<void()> task) {
    // May be called from any thread; the mutex guards posted_ against run_posted_tasks and
    // posted_task_count.
    std::lock_guard lock(posted_mutex_);
    posted_.push_back(std::move(task));
}

}  // namespace velunor::testing
