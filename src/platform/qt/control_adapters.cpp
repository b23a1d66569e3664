/*
 * Wraps each kind of Qt control in a ControlAdapter, so the program sets and reads text, colours,
 * dates and list entries the same way for all of them. Controls that only show text keep the last
 * text written and skip repeats. Edit boxes write to and read from the widget itself. The date box
 * and the list ignore written text and answer with their own values. Each adapter here keeps a
 * QPointer to its widget, so once the widget is destroyed the adapter does nothing and returns an
 * empty, -1 or missing value. The factory functions at the end hand the adapters out as
 * unique_ptr<ControlAdapter>.
 */
#include "platform/qt/control_adapters.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <utility>

#include "platform/qt/controls.h"
#include "platform/qt/painting.h"

namespace velunor::qt {

namespace {

// Sets the text through QLabel itself, after to_display_text. The tab adapter uses this in place
// of show_label_cells.
void show_label_text(QLabel& label, const std::string& text) {
    label.setText(to_display_text(text));
}
// A label drawn by QLabel: a new text repaints only the cells that changed.
void show_label_cells(QLabel& label, const std::string& text) {
    set_label_text(label, to_display_text(text));
}
// Titles and button texts go through to_qstring, not through to_display_text as label and note
// texts do.
void show_title(QGroupBox& group, const std::string& text) {
    group.setTitle(to_qstring(text));
}
void show_button_text(QAbstractButton& button, const std::string& text) {
    button.setText(to_qstring(text));
}

// Controls that only show a text: what was written is kept, and writing the same text again
// (the clock does, every second) changes nothing.
template <typename W, void (*Show)(W&, const std::string&)>
class TextAdapter : public ControlAdapter {
  public:
    // The widget is kept twice: the base class gets it as a plain QWidget, and typed_ keeps it as
    // W so that Show can be called on it. The given text is taken as already shown; Show is not
    // called here.
    TextAdapter(W* widget, std::string text)
        : ControlAdapter(widget), typed_(widget), text_(std::move(text)) {}

    // Returns whether the text changed. text_ is updated even when the widget is gone, so text()
    // still answers with the last text written.
    bool set_text(const std::string& text) final {
        if (text == text_) {
            return false;
        }
        text_ = text;
        if (typed_ != nullptr) {
            Show(*typed_, text);
        }
        return true;
    }
    std::string text() const final { return text_; }

  protected:
    // Null once the widget is destroyed, since typed_ is a QPointer, so subclasses check it before
    // each use.
    W* typed() const { return typed_; }

  private:
    QPointer<W> typed_;
    std::string text_;
};

using GroupBoxAdapter = TextAdapter<QGroupBox, show_title>;
using ButtonAdapter = TextAdapter<QAbstractButton, show_button_text>;

// A label on the window's own background, unless it is given one.
class LabelAdapter final : public TextAdapter<QLabel, show_label_cells> {
  public:
    using TextAdapter::TextAdapter;
    // Besides the palette the base class sets, this turns on auto-fill, which makes
    // draws_on_window_background answer false from then on.
    void set_background(Rgb colour) override {
        ControlAdapter::set_background(colour);
        if (typed() != nullptr) {
            typed()->setAutoFillBackground(true);
        }
    }
    // True while the label paints no background of its own, so the window's background shows
    // through it. False once a background colour has been set, or once the widget is gone.
    bool draws_on_window_background() const override {
        return typed() != nullptr && !typed()->autoFillBackground();
    }
};

// A tab's background is its gradient.
class TabAdapter final : public TextAdapter<QLabel, show_label_text> {
  public:
    // tab_ keeps the GradientLabel type that the base class's QLabel pointer loses, so
    // set_gradient can reach it.
    TabAdapter(GradientLabel* tab, std::string text)
        : TextAdapter(tab, std::move(text)), tab_(tab) {}
    // A plain colour becomes a gradient of three equal stops, not a palette change.
    void set_background(Rgb colour) override { set_gradient(colour, colour, colour); }
    void set_gradient(Rgb first, Rgb second, Rgb third) override {
        if (tab_ != nullptr) {
            tab_->set_gradient(first, second, third);
        }
    }

  private:
    QPointer<GradientLabel> tab_;
};

void write_line(QLineEdit& edit, const std::string& text) {
    edit.setText(to_qstring(text));
}
std::string read_line(const QLineEdit& edit) {
    return to_utf8(edit.text());
}
void write_note(QPlainTextEdit& note, const std::string& text) {
    note.setPlainText(to_display_text(text));
}
std::string read_note(const QPlainTextEdit& note) {
    // Line breaks as the program writes them everywhere else.
    return to_utf8(note.toPlainText().replace(u'\n', QStringLiteral("\r\n")));
}

// Boxes the user types into: the text is the box's own.
template <typename W, void (*Write)(W&, const std::string&), std::string (*Read)(const W&)>
class EditAdapter final : public ControlAdapter {
  public:
    // Unlike TextAdapter, nothing is cached: the text belongs to the widget, so what the user
    // typed is what text() reads back.
    explicit EditAdapter(W* edit) : ControlAdapter(edit), edit_(edit) {}
    // Always reports a change, even when the same text is written again, because nothing is
    // compared with the box's content.
    bool set_text(const std::string& text) override {
        if (edit_ != nullptr) {
            Write(*edit_, text);
        }
        return true;
    }
    std::string text() const override { return edit_ == nullptr ? std::string() : Read(*edit_); }

  private:
    QPointer<W> edit_;
};

// The name box and the time boxes.
using LineEditAdapter = EditAdapter<QLineEdit, write_line, read_line>;
using NoteAdapter = EditAdapter<QPlainTextEdit, write_note, read_note>;

// The date box shows its date; a text written to it is not shown.
class DateBoxAdapter final : public ControlAdapter {
  public:
    explicit DateBoxAdapter(DateBox* box) : ControlAdapter(box), box_(box) {}
    // Ignores the text and reports no change; the date goes in through set_date_value.
    bool set_text(const std::string& /*text*/) override { return false; }
    std::string text() const override {
        return box_ == nullptr ? std::string() : to_utf8(box_->text());
    }
    DateTime date_value() const override {
        // kMissingDateTime is the answer once the box is gone.
        return box_ == nullptr ? kMissingDateTime : box_->value();
    }
    void set_date_value(DateTime value) override {
        if (box_ != nullptr) {
            box_->set_value(value);
        }
    }

  private:
    QPointer<DateBox> box_;
};

class ListAdapter final : public ControlAdapter {
  public:
    explicit ListAdapter(ListBox* list) : ControlAdapter(list), list_(list) {}
    // A list carries entries, not a text, so set_text reports no change and text() is empty.
    bool set_text(const std::string& /*text*/) override { return false; }
    std::string text() const override { return {}; }
    bool draws_on_window_background() const override { return true; }

    void list_clear() override {
        if (list_ != nullptr) {
            list_->entries().clear();
        }
    }
    void list_add(const std::string& text, int32_t value) override {
        if (list_ != nullptr) {
            list_->entries().add(text, value);
        }
    }
    int32_t list_count() const override { return list_ == nullptr ? 0 : list_->entries().count(); }
    // Gives the row of the first entry selectedRows returns, or -1 when nothing is selected or the
    // list is gone. With several rows selected, only that first one counts.
    int32_t list_selected() const override {
        if (list_ == nullptr) {
            return -1;
        }
        const QModelIndexList rows = list_->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    std::string list_text(int32_t index) const override {
        return list_ == nullptr ? std::string() : to_utf8(list_->entries().text(index));
    }
    int32_t list_value(int32_t index) const override {
        // Gives -1 once the list is gone.
        return list_ == nullptr ? -1 : list_->entries().value(index);
    }
    void settle() override {
        if (list_ == nullptr) {
            return;
        }
        // Entries still waiting for the view go in even while the list is hidden: it may be
        // shown before the queued announcement runs.
        list_->entries().publish();
        // Only a visible list is settled; a hidden one just has its entries published.
        if (list_->isVisible()) {
            list_->settle();
        }
    }

  private:
    QPointer<ListBox> list_;
};

}  // namespace

// Sets both the Window and the Base role, so the colour shows whichever of the two the widget
// paints with.
void ControlAdapter::set_background(Rgb colour) {
    set_palette(QPalette::Window, QPalette::Base, colour);
}

// Does nothing by default; in this file only the tab adapter overrides it.
void ControlAdapter::set_gradient(Rgb /*first*/, Rgb /*second*/, Rgb /*third*/) {}

void ControlAdapter::set_text_colour(Rgb colour) {
    set_palette(QPalette::WindowText, QPalette::Text, colour);
}

// Copies the widget's palette, changes both roles, and sets the palette back. Without a widget,
// nothing happens.
void ControlAdapter::set_palette(QPalette::ColorRole role, QPalette::ColorRole other, Rgb colour) {
    if (widget_ == nullptr) {
        return;
    }
    QPalette palette = widget_->palette();
    palette.setColor(role, to_qcolor(colour));
    palette.setColor(other, to_qcolor(colour));
    widget_->setPalette(palette);
}

// The text adapters start with the given text as the one already shown, so writing that same text
// later reports no change.
std::unique_ptr<ControlAdapter> label_adapter(QLabel* label, std::string text) {
    return std::make_unique<LabelAdapter>(label, std::move(text));
}
std::unique_ptr<ControlAdapter> tab_adapter(GradientLabel* tab, std::string text) {
    return std::make_unique<TabAdapter>(tab, std::move(text));
}
std::unique_ptr<ControlAdapter> group_box_adapter(QGroupBox* group, std::string text) {
    return std::make_unique<GroupBoxAdapter>(group, std::move(text));
}
std::unique_ptr<ControlAdapter> button_adapter(QAbstractButton* button, std::string text) {
    return std::make_unique<ButtonAdapter>(button, std::move(text));
}
// Edit boxes take no starting text, because their text is always read from the widget.
std::unique_ptr<ControlAdapter> line_edit_adapter(QLineEdit* edit) {
    return std::make_unique<LineEditAdapter>(edit);
}
std::unique_ptr<ControlAdapter> note_adapter(QPlainTextEdit* note) {
    return std::make_unique<NoteAdapter>(note);
}
std::unique_ptr<ControlAdapter> date_box_adapter(DateBox* box) {
    return std::make_unique<DateBoxAdapter>(box);
}
std::unique_ptr<ControlAdapter> list_adapter(ListBox* list) {
    return std::make_unique<ListAdapter>(list);
}

}  // namespace velunor::qt
