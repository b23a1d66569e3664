// One adapter per kind of control: what the toolkit's control operations do to that kind's
// widget. The form builder makes the adapter together with the widget, so that no operation has
// to find out afterwards which widget it is holding.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/qt/controls.h"
#include "platform/toolkit.h"

class QAbstractButton;
class QGroupBox;

namespace velunor::qt {

class ControlAdapter {
  public:
    explicit ControlAdapter(QWidget* widget) : widget_(widget) {}
    virtual ~ControlAdapter() = default;
    ControlAdapter(const ControlAdapter&) = delete;
    ControlAdapter& operator=(const ControlAdapter&) = delete;

    QWidget* widget() const { return widget_; }

    // False when the control already showed that text, so nothing changed on the screen.
    virtual bool set_text(const std::string& text) = 0;
    virtual std::string text() const = 0;
    virtual void set_background(Rgb colour);
    // Only a tab label has a gradient; every other control ignores it.
    virtual void set_gradient(Rgb first, Rgb second, Rgb third);
    void set_text_colour(Rgb colour);
    // True when the control draws its text straight onto the window's background (no
    // background of its own), so that the window's colour key shows around the glyphs.
    virtual bool draws_on_window_background() const { return false; }

    // The list box; other controls have no entries.
    virtual void list_clear() {}
    virtual void list_add(const std::string& /*text*/, int32_t /*value*/) {}
    virtual int32_t list_count() const { return 0; }
    virtual int32_t list_selected() const { return -1; }
    virtual std::string list_text(int32_t /*index*/) const { return {}; }
    virtual int32_t list_value(int32_t /*index*/) const { return -1; }
    // Lays out the list's entries now if Qt has only scheduled it.
    virtual void settle() {}

    // The date box; other controls have no date.
    virtual DateTime date_value() const { return kMissingDateTime; }
    virtual void set_date_value(DateTime /*value*/) {}

  private:
    // Both roles of the widget's palette take the colour.
    void set_palette(QPalette::ColorRole role, QPalette::ColorRole other, Rgb colour);

    QPointer<QWidget> widget_;
};

// The adapter of each kind, made by the form builder together with the widget; a text is the
// one the form gives the control.
std::unique_ptr<ControlAdapter> label_adapter(QLabel* label, std::string text);
std::unique_ptr<ControlAdapter> tab_adapter(GradientLabel* tab, std::string text);
std::unique_ptr<ControlAdapter> group_box_adapter(QGroupBox* group, std::string text);
std::unique_ptr<ControlAdapter> button_adapter(QAbstractButton* button, std::string text);
std::unique_ptr<ControlAdapter> line_edit_adapter(QLineEdit* edit);  // also the time boxes
std::unique_ptr<ControlAdapter> note_adapter(QPlainTextEdit* note);
std::unique_ptr<ControlAdapter> date_box_adapter(DateBox* box);
std::unique_ptr<ControlAdapter> list_adapter(ListBox* list);

}  // namespace velunor::qt
