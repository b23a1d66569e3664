// The edit window's form: created anew on each opening, modal, its date box and time boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>

#include "display_environment.h"
#include "platform/forms.h"
#include "platform/qt/controls.h"

namespace velunor::testing {
namespace {

// Converts the control's centre to coordinates of its top-level window, because QTest::mouseClick
// on a QWindow takes positions relative to that window.
QPoint centre_in_window(ControlId id) {
    QWidget* w = widget_of(id);
    return w->mapTo(w->window(), w->rect().center());
}

// Opens the edit window from the main window's loop; `inside` runs in the edit window's loop
// and closes it when it is done.
void with_edit_window(RecordingHandler& handler, const std::function<void()>& inside) {
    QtToolkit& tk = toolkit();
    // The callback and the captured `inside` are referenced, not copied; this is sound because
    // run_main below does not return until both windows are gone.
    handler.created = [&](WindowId window) {
        if (window == WindowId::edit) {
            // Posting defers `inside` until the edit window's modal loop is running, so that its
            // events are dispatched. Destroying the window afterwards is what lets open_modal
            // return, which is why "destroying edit" precedes "modal returned" in the logs.
            tk.post([&] {
                inside();
                tk.destroy_window(WindowId::edit);
            });
        }
    };
    run_main(handler, 0, [&] {
        tk.open_modal(WindowId::edit);
        handler.log.push_back("modal returned");
    });
}

TEST(QtEditWindow, OpensWithItsFormCentredOnTheScreenAndBlocksTheMainWindow) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    with_edit_window(handler, [&] {
        const int width = tk.primary_screen_width();
        const int height = tk.primary_screen_height();
        // The form is 435 by 315 and is centred with integer division; a 1920 by 1080 screen would
        // place it at (742, 382).
        EXPECT_EQ(tk.window_geometry(WindowId::edit),
                  (Rect{(width - 435) / 2, (height - 315) / 2, 435, 315}));
        QWidget* window = window_of_widget(WindowId::edit);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_TRUE(window->windowTitle().isEmpty());
        // Only the form's controls that belong to the edit window are compared; the main window's
        // entries in kControls are skipped.
        for (const ControlForm& form : form::kControls) {
            if (window_of(form.id) != WindowId::edit) {
                continue;
            }
            SCOPED_TRACE(name(form.id));
            EXPECT_EQ(tk.geometry(form.id), form.rect);
            // The date box's text follows the current date rather than the form, so its value is
            // checked on its own below.
            if (form.id != ControlId::日期框_到期时间) {
                EXPECT_EQ(tk.text(form.id), form.text);
            }
        }
        // The date box starts at the current date and time, to the second.
        const QDateTime now = QDateTime::currentDateTime();
        const DateTime value = tk.date_value();
        const DateParts parts = datetime_parts(value);
        EXPECT_EQ(QDate(parts.year, parts.month, parts.day), now.date());
        // Up to two seconds may pass between opening and this check, so the time of day is
        // compared with that tolerance instead of exactly.
        EXPECT_LE(std::abs(QTime(parts.hour, parts.minute, parts.second).secsTo(now.time())), 2);

        // The main window takes no input while the edit window is open; the edit window does.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // This click on the main window leaves no entry in the expected log, which is how the test
        // shows that the modal window blocks the main window.
        QTest::mouseClick(window_of_widget(WindowId::main)->windowHandle(), Qt::LeftButton, {},
                          QPoint(33, 96));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          centre_in_window(ControlId::按钮_增改_确认));
    });
    // Only the click inside the edit window is reported, as a press followed by a click, before
    // the window is torn down.
    const std::vector<std::string> expected = {
        "created main",    "created edit",   "press 17 left",  "click 17",
        "destroying edit", "modal returned", "destroying main"};
    EXPECT_EQ(handler.log, expected);
}

TEST(QtEditWindow, EachOpeningStartsFromTheForm) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    int openings = 0;
    handler.created = [&](WindowId window) {
        if (window != WindowId::edit) {
            return;
        }
        ++openings;
        EXPECT_EQ(tk.text(ControlId::编辑框_项目名), "");
        EXPECT_EQ(tk.text(ControlId::编辑框_时), "00");
        EXPECT_EQ(tk.text(ControlId::分组框_增改), "新增/修改");
        EXPECT_TRUE(tk.is_visible(ControlId::分组框_说明));
        // Every value is altered here so that any leftover state would show up at the second
        // opening's checks above.
        tk.set_text(ControlId::编辑框_项目名, "名字");
        tk.set_text(ControlId::编辑框_时, "12");
        tk.set_text(ControlId::分组框_增改, "新 增 项 目");
        tk.set_visible(ControlId::分组框_说明, false);
        tk.set_window_geometry(WindowId::edit, {10, 20, 221, 309});
        EXPECT_EQ(tk.window_geometry(WindowId::edit), (Rect{10, 20, 221, 309}));
        // Destroying the window from within the created callback ends each open_modal call in
        // turn.
        tk.destroy_window(WindowId::edit);
    };
    run_main(handler, 0, [&] {
        tk.open_modal(WindowId::edit);
        tk.open_modal(WindowId::edit);
        // Once closed, the edit window's controls answer as absent.
        EXPECT_EQ(tk.text(ControlId::编辑框_项目名), "");
        EXPECT_EQ(tk.window_geometry(WindowId::edit), Rect{});
    });
    EXPECT_EQ(openings, 2);
}

TEST(QtEditWindow, DateBoxKeepsItsHiddenTimeOfDay) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    with_edit_window(handler, [&] {
        auto* box = qobject_cast<QDateEdit*>(widget_of(ControlId::日期框_到期时间));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->calendarPopup());
        EXPECT_FALSE(box->displayFormat().contains(QStringLiteral("dddd")));

        // The values cover a leap day, midnight, a day before the date origin, the missing value
        // and the largest date, and each must round-trip exactly, seconds included.
        const DateTime values[] = {make_datetime(2024, 5, 1, 18, 30, 15),
                                   make_datetime(2024, 2, 29, 0, 0, 0),
                                   make_datetime(1899, 12, 29, 6, 0, 0),  // before day 0
                                   kMissingDateTime, make_datetime(9999, 12, 31, 23, 59, 59)};
        for (const DateTime value : values) {
            SCOPED_TRACE(datetime_to_text(value));
            tk.set_date_value(value);
            EXPECT_EQ(tk.date_value(), value);
        }
        // The user picks another day: the time of day stays.
        tk.set_date_value(make_datetime(2024, 5, 1, 18, 30, 15));
        // setDate changes only the day on the widget, yet date_value still reports 18:30:15
        // afterwards, so the time of day is held apart from what the box shows.
        box->setDate(QDate(2025, 1, 31));
        EXPECT_EQ(tk.date_value(), make_datetime(2025, 1, 31, 18, 30, 15));
        // Disabled, it keeps its value.
        tk.set_enabled(ControlId::日期框_到期时间, false);
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(tk.date_value(), make_datetime(2025, 1, 31, 18, 30, 15));
    });
}

TEST(QtEditWindow, TimeBoxesTakeDigitsAndMinusAndTidyUpOnLeaving) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    with_edit_window(handler, [&] {
        auto* hour = qobject_cast<QLineEdit*>(widget_of(ControlId::编辑框_时));
        ASSERT_NE(hour, nullptr);
        EXPECT_EQ(hour->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

        hour->clear();
        // The key filter keeps only digits and '-', so "1a2-b.3 " becomes "12-3".
        QTest::keyClicks(hour, "1a2-b.3 ");
        EXPECT_EQ(tk.text(ControlId::编辑框_时), "12-3");
        QTest::keyClick(hour, Qt::Key_Backspace);
        EXPECT_EQ(tk.text(ControlId::编辑框_时), "12-");

        // On leaving, text is read as a number and clamped to -32768..32767, so "99999" becomes
        // "32767". Zero is shown as empty, so "00" becomes "", and leading zeros go, so "007"
        // becomes "7". Trailing non-digits are dropped, so "12abc" becomes "12", and full-width
        // digits are read as digits.
        const std::pair<const char*, const char*> leaving[] = {
            {"00", ""},           {"0", ""},          {"", ""},       {"12abc", "12"},
            {"-5", "-5"},         {"007", "7"},       {"-", ""},      {"99999", "32767"},
            {"-99999", "-32768"}, {"32767", "32767"}, {"１２", "12"}, {"abc", ""},
        };
        for (const auto& [typed, shown] : leaving) {
            SCOPED_TRACE(typed);
            // setText bypasses the key filter, so the table can feed text that typing could not
            // produce.
            hour->setText(QString::fromUtf8(typed));  // as a paste would put it there
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(hour, &out);
            EXPECT_EQ(tk.text(ControlId::编辑框_时), shown);
        }
        // The box's own context menu takes the focus only for a moment: nothing changes yet.
        hour->setText(QStringLiteral("12abc"));
        // A focus loss caused by a popup leaves the text untidied, unlike the tab-focus loss
        // above.
        QFocusEvent to_menu(QEvent::FocusOut, Qt::PopupFocusReason);
        QApplication::sendEvent(hour, &to_menu);
        EXPECT_EQ(tk.text(ControlId::编辑框_时), "12abc");
    });
}

TEST(QtEditWindow, NameAndNoteBoxesKeepTheirTexts) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    with_edit_window(handler, [&] {
        auto* note = qobject_cast<QPlainTextEdit*>(widget_of(ControlId::编辑框_备注));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(note->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The widget stores plain newlines, while text() gives back "\r\n", so line endings
        // round-trip through the toolkit.
        tk.set_text(ControlId::编辑框_备注, "第一行\r\n第二行");
        EXPECT_EQ(note->toPlainText(), QStringLiteral("第一行\n第二行"));
        EXPECT_EQ(tk.text(ControlId::编辑框_备注), "第一行\r\n第二行");
        EXPECT_NE(qobject_cast<QLineEdit*>(widget_of(ControlId::编辑框_项目名)), nullptr);
        // A name of only spaces is kept as given, not trimmed.
        tk.set_text(ControlId::编辑框_项目名, "  ");
        EXPECT_EQ(tk.text(ControlId::编辑框_项目名), "  ");
        tk.set_text(ControlId::标签_说明, "欢迎使用！");
        EXPECT_EQ(tk.text(ControlId::标签_说明), "欢迎使用！");
    });
}

}  // namespace
}  // namespace velunor::testing
