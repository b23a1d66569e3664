// The Qt widgets behind the toolkit's named controls and windows.
#pragma once

#include <QAbstractListModel>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "platform/toolkit.h"

namespace velunor::qt {

QColor to_qcolor(Rgb colour);
// A rectangle of the toolkit as Qt's (a negative width or height as 0), and back.
QRect to_qrect(const Rect& rect);
Rect from_qrect(const QRect& rect);
// A widget's geometry; an empty rectangle for no widget.
Rect geometry_of(const QWidget* widget);
// UTF-8 to QString, and back.
QString to_qstring(const std::string& text);
std::string to_utf8(const QString& text);
// The program writes line breaks as "\r\n"; Qt shows "\n".
QString to_display_text(const std::string& text);

// What the widgets report to the toolkit.
class WidgetEvents {
  public:
    // The user asked the window manager to close a window.
    virtual void close_requested(WindowId window) = 0;
    // Something the user did changed how a control looks (selection, scrolling, focus).
    virtual void look_changed(QWidget* control) = 0;

  protected:
    ~WidgetEvents() = default;
};

// A top-level window: frameless, its background painted in one colour.
class TopWindow final : public QWidget {
  public:
    TopWindow(WindowId id, WidgetEvents& events);
    // Destroys the native window (hide the window first); showing the window makes a new one,
    // with the attributes of then (a translucent window's visual is chosen when it is made).
    void drop_native_window() { destroy(); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    WindowId id_;
    WidgetEvents& events_;
};

// A label whose background is a vertical gradient of three colours.
class GradientLabel final : public QLabel {
  public:
    explicit GradientLabel(QWidget* parent);
    void set_gradient(Rgb first, Rgb second, Rgb third);
    std::array<Rgb, 3> gradient() const { return colours_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::array<Rgb, 3> colours_{kGrey, kGrey, kGrey};
};

// The list box's entries: a text shown and an integer value each. Entries added one by one
// are announced to the view together, in one insertion, when control returns to the event loop
// or the view is about to be laid out (ListBox::settle): a view told of each row as it comes
// lays out and repaints once a row, which freezes the window on a long list.
//
// The program fills the list again after every change, though a change touches one entry: the
// entries cleared stay aside until the next announcement, and an entry added with the text of
// the next of them (or of the one after it, when one entry left the list) takes that converted
// text instead of converting and allocating it anew.
class ListModel final : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Every entry goes at once; the view's selection with them.
    void clear();
    void add(const std::string& utf8_text, int32_t value);
    // Announces the entries added since the last announcement.
    void publish();

    int count() const { return static_cast<int>(entries_.size()); }
    QString text(int row) const;
    // -1 for a row that is not there.
    int32_t value(int row) const;

  protected:
    void customEvent(QEvent* event) override;

  private:
    struct Entry {
        QString text;
        int32_t value = 0;
    };
    // The converted text of `utf8_text`: one of the cleared entries' when it matches, or a new one.
    QString reuse_or_convert(const std::string& utf8_text);

    std::vector<Entry> entries_;
    std::vector<Entry> cleared_;  // the entries of before the last clear, until the announcement
    size_t next_cleared_ = 0;     // the cleared entry the next add is compared with first
    int shown_ = 0;               // entries the view has been told of
    bool publish_posted_ = false;
};

// The list box: rows as high as the font's line plus one pixel.
class ListBox final : public QListView {
  public:
    ListBox(QWidget* parent, WidgetEvents& events);
    ListModel& entries() { return model_; }
    const ListModel& entries() const { return model_; }
    // The row height for the current font.
    int row_height() const;
    // Lays out the entries now if Qt has only scheduled it; a no-op otherwise.
    void settle() {
        model_.publish();
        executeDelayedItemsLayout();
    }

  protected:
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    ListModel model_;
    WidgetEvents& events_;
};

// An edit box for a short integer: typing takes only digits and '-'; on losing the focus the
// text becomes the integer it starts with, limited to -32768..32767, and 0 becomes empty.
class ShortIntBox final : public QLineEdit {
  public:
    explicit ShortIntBox(QWidget* parent);
    // The text that the box shows for a typed text once it has lost the focus.
    static QString normalised(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

// A date box that carries a time of day the user neither sees nor changes.
class DateBox final : public QDateEdit {
  public:
    explicit DateBox(QWidget* parent);
    DateTime value() const;
    // Dates the box cannot show leave its value as it was.
    void set_value(DateTime value);

  protected:
    // Tab leaves the box for the next control, as a date picker in a dialog does; Left and
    // Right move between the year, the month and the day.
    bool focusNextPrevChild(bool next) override;

  private:
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
};

// A several-line edit box without scroll bars.
class NoteBox final : public QPlainTextEdit {
  public:
    explicit NoteBox(QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace velunor::qt
