// The declarations of every Toolkit duty (toolkit.h), written once for the backends' classes:
// a backend's class definition names VELUNOR_TOOLKIT_OVERRIDES and defines each one. Its header
// lists where each duty is carried out.
#pragma once

#include "platform/toolkit.h"

// Declares each Toolkit member with override. A backend names this macro inside its class
// definition and then defines every one. This includes the three accessibility duties that Toolkit
// gives empty default bodies, so a backend using the macro must define those too. Because of
// override, a signature changed in toolkit.h but not here fails to compile. A member dropped from
// the list compiles but leaves the class abstract if the member is pure in Toolkit. The names are
// unqualified, so the macro must be expanded where velunor's names resolve, as inside namespace
// velunor.
#define VELUNOR_TOOLKIT_OVERRIDES                                                                 \
    void set_event_handler(EventHandler* handler) override;                                       \
    void set_caption(WindowId window, const std::string& caption) override;                       \
    Rect window_geometry(WindowId window) const override;                                         \
    void set_window_geometry(WindowId window, const Rect& rect) override;                         \
    void set_window_background(WindowId window, Rgb colour) override;                             \
    void open_modal(WindowId window) override;                                                    \
    void destroy_window(WindowId window) override;                                                \
    void activate_window(WindowId window) override;                                               \
    void apply_window_transparency(WindowId window, const Transparency& transparency) override;   \
    void set_text(ControlId control, const std::string& text) override;                           \
    std::string text(ControlId control) const override;                                           \
    void set_visible(ControlId control, bool visible) override;                                   \
    Rect geometry(ControlId control) const override;                                              \
    void set_geometry(ControlId control, const Rect& rect) override;                              \
    void set_enabled(ControlId control, bool enabled) override;                                   \
    void set_text_colour(ControlId control, Rgb colour) override;                                 \
    void set_background(ControlId control, Rgb colour) override;                                  \
    void set_gradient(ControlId control, Rgb first, Rgb second, Rgb third) override;              \
    void list_clear() override;                                                                   \
    void list_add(const std::string& text, int32_t value) override;                               \
    int32_t list_count() const override;                                                          \
    int32_t list_selected() const override;                                                       \
    std::string list_text(int32_t index) const override;                                          \
    int32_t list_value(int32_t index) const override;                                             \
    Point list_entry_position(int32_t index) const override;                                      \
    DateTime date_value() const override;                                                         \
    void set_date_value(DateTime value) override;                                                 \
    Rect primary_screen_geometry() const override;                                                \
    Point pointer_position() const override;                                                      \
    bool message_box(const std::string& text, const std::string& caption, MessageButtons buttons) \
        override;                                                                                 \
    void set_menu_entry_visible(MenuEntryId entry, bool visible) override;                        \
    void popup_menu(MenuId menu, Point at, MenuOpening opening) override;                         \
    void set_program_icon(std::span<const unsigned char> ico_file) override;                      \
    void create_tray_icon(std::span<const unsigned char> ico_file, const std::string& tip)        \
        override;                                                                                 \
    void set_accessible_name(WindowId window, const std::string& name) override;                  \
    void set_accessible_name(ControlId control, const std::string& name) override;                \
    void set_selected(ControlId tab, bool selected) override;                                     \
    void post(std::function<void()> task) override;
