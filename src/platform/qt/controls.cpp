#include "platform/qt/controls.h"

#include <QAnyStringView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <algorithm>
#include <utility>

#include "platform/forms.h"
#include "platform/input_rules.h"

namespace velunor::qt {

namespace {

// A short-integer box drops a typed text unless it keeps every character of it.
bool filtered_out(const QString& typed) {
    return !short_int_box_accepts(typed.toStdU32String());
}

// Rows of the list font's designed height (ListBox::row_height).
class RowHeightDelegate final : public QStyledItemDelegate {
  public:
    explicit RowHeightDelegate(ListBox* list) : QStyledItemDelegate(list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_->row_height());
        return size;
    }
    // The style marks the focused list's current row with a tinted panel even when nothing is
    // selected, which reads as a selection; only the selection is marked.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain(option);
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
    }

  private:
    ListBox* list_;
};

// The dates a DateTime can hold.
QDate first_date() {
    return {100, 1, 1};
}
QDate last_date() {
    return {9999, 12, 31};
}

// The long date in the program's own language, as the clock writes it: 2026年12月11日. The
// locale's long format would mix languages and, in most locales, not fit the box.
QString long_date_format() {
    return QStringLiteral("yyyy年M月d日");
}

}  // namespace

QColor to_qcolor(Rgb colour) {
    return {colour.r, colour.g, colour.b};
}

QRect to_qrect(const Rect& rect) {
    return {rect.left, rect.top, std::max(rect.width, 0), std::max(rect.height, 0)};
}

Rect from_qrect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

Rect geometry_of(const QWidget* widget) {
    return widget == nullptr ? Rect{} : from_qrect(widget->geometry());
}

QString to_qstring(const std::string& text) {
    return QString::fromUtf8(text);
}

std::string to_utf8(const QString& text) {
    return text.toStdString();
}

QString to_display_text(const std::string& text) {
    QString shown = to_qstring(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

TopWindow::TopWindow(WindowId id, WidgetEvents& events)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), id_(id), events_(events) {
    setAutoFillBackground(true);
}

void TopWindow::closeEvent(QCloseEvent* event) {
    // The window goes only through the toolkit, so that its destroying event runs first.
    event->ignore();
    events_.close_requested(id_);
}

GradientLabel::GradientLabel(QWidget* parent) : QLabel(parent) {}

void GradientLabel::set_gradient(Rgb first, Rgb second, Rgb third) {
    colours_ = {first, second, third};
    update();
}

void GradientLabel::paintEvent(QPaintEvent* event) {
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0.0, to_qcolor(colours_[0]));
        gradient.setColorAt(0.5, to_qcolor(colours_[1]));
        gradient.setColorAt(1.0, to_qcolor(colours_[2]));
        painter.fillRect(rect(), gradient);
    }
    QLabel::paintEvent(event);
    if (hasFocus()) {
        // The tab strip has the keyboard focus on this tab.
        QPainter painter(this);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_) {
        return {};
    }
    const Entry& entry = entries_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return entry.text;
        case Qt::UserRole:
            return entry.value;
        default:
            return {};
    }
}

void ListModel::clear() {
    beginResetModel();
    if (!entries_.empty()) {
        cleared_ = std::move(entries_);
        next_cleared_ = 0;
    }
    entries_ = {};
    // The list is usually filled again with about as many entries.
    entries_.reserve(cleared_.size() + 1);
    shown_ = 0;
    endResetModel();
}

QString ListModel::reuse_or_convert(const std::string& utf8_text) {
    const QUtf8StringView wanted(utf8_text.data(), static_cast<qsizetype>(utf8_text.size()));
    // The next cleared entry, or the one after it when an entry left the list there.
    for (size_t i = next_cleared_; i < cleared_.size() && i < next_cleared_ + 2; ++i) {
        if (QAnyStringView::equal(cleared_[i].text, wanted)) {
            next_cleared_ = i + 1;
            return std::move(cleared_[i].text);
        }
    }
    // An entry changed in place, or added: the entries after it may still match.
    if (next_cleared_ < cleared_.size()) {
        ++next_cleared_;
    }
    return QString::fromUtf8(utf8_text);
}

void ListModel::add(const std::string& utf8_text, int32_t value) {
    entries_.push_back({reuse_or_convert(utf8_text), value});
    if (!publish_posted_) {
        publish_posted_ = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
}

void ListModel::customEvent(QEvent* event) {
    if (event->type() == QEvent::User) {
        publish();
    }
}

void ListModel::publish() {
    publish_posted_ = false;
    cleared_ = {};
    next_cleared_ = 0;
    if (shown_ >= count()) {
        return;
    }
    beginInsertRows({}, shown_, count() - 1);
    shown_ = count();
    endInsertRows();
}

QString ListModel::text(int row) const {
    return row < 0 || row >= count() ? QString() : entries_[static_cast<size_t>(row)].text;
}

int32_t ListModel::value(int row) const {
    return row < 0 || row >= count() ? -1 : entries_[static_cast<size_t>(row)].value;
}

ListBox::ListBox(QWidget* parent, WidgetEvents& events) : QListView(parent), events_(events) {
    setModel(&model_);
    setItemDelegate(new RowHeightDelegate(this));
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setContextMenuPolicy(Qt::NoContextMenu);
    verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { events_.look_changed(this); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { events_.look_changed(this); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { events_.look_changed(this); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { events_.look_changed(this); });
}

int ListBox::row_height() const {
    // Rows are the line height plus one pixel of the face the panel was drawn for: 34 + 1 at a
    // character height of 29 (form::kListEntryHeight), so nine entries fit without a scroll bar.
    // The CJK faces that stand in for it have a taller line (about 41 pixels) with the glyphs
    // the same size, so their extra leading is dropped rather than the rows made taller.
    return std::min(QFontMetrics(font()).height() + 1, form::kListEntryHeight);
}

void ListBox::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The delegate's row height follows the font.
        doItemsLayout();
    }
}

void ListBox::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    events_.look_changed(this);
}

void ListBox::focusOutEvent(QFocusEvent* event) {
    QListView::focusOutEvent(event);
    events_.look_changed(this);
}

ShortIntBox::ShortIntBox(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignCenter);
    setFrame(false);
    // A thin single-line border; the native frame does not fit in 16 pixels.
    setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #7a7a7a; padding: 0px; }"));
}

QString ShortIntBox::normalised(const QString& text) {
    return to_qstring(short_int_box_text(to_utf8(text)));
}

void ShortIntBox::keyPressEvent(QKeyEvent* event) {
    if (filtered_out(event->text())) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void ShortIntBox::inputMethodEvent(QInputMethodEvent* event) {
    if (filtered_out(event->commitString())) {
        QInputMethodEvent dropped;
        QLineEdit::inputMethodEvent(&dropped);
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void ShortIntBox::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The box's own context menu takes the focus only for a moment: a paste from it must land
    // before the text is rewritten.
    if (event->reason() != Qt::PopupFocusReason) {
        const QString shown = normalised(text());
        if (shown != text()) {
            setText(shown);
        }
    }
}

DateBox::DateBox(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(long_date_format());
    setDateRange(first_date(), last_date());
    const QDateTime now = QDateTime::currentDateTime();
    setDate(now.date());
    hour_ = now.time().hour();
    minute_ = now.time().minute();
    second_ = now.time().second();
}

DateTime DateBox::value() const {
    const QDate shown = date();
    DateParts parts;
    parts.year = shown.year();
    parts.month = shown.month();
    parts.day = shown.day();
    parts.hour = hour_;
    parts.minute = minute_;
    parts.second = second_;
    return datetime_from_parts(parts);
}

void DateBox::set_value(DateTime value) {
    const DateParts parts = datetime_parts(value);
    const QDate day(parts.year, parts.month, parts.day);
    if (!day.isValid() || day < minimumDate() || day > maximumDate()) {
        return;
    }
    setDate(day);
    hour_ = parts.hour;
    minute_ = parts.minute;
    second_ = parts.second;
}

bool DateBox::focusNextPrevChild(bool next) {
    // QDateEdit's own walks its sections first.
    return QWidget::focusNextPrevChild(next);  // NOLINT(bugprone-parent-virtual-call)
}

NoteBox::NoteBox(QWidget* parent) : QPlainTextEdit(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab leaves the note for the next control, as in a dialog; Enter and Ctrl+Enter make a
    // new line.
    setTabChangesFocus(true);
}

void NoteBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & Qt::ControlModifier) != 0) {
        insertPlainText(QStringLiteral("\n"));
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace velunor::qt
