// The main window as the program sets it up: its controls, the list box, presses, and the
// colour key that cuts its background out.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "display_environment.h"
#include "platform/qt/colour_key.h"
#include "platform/qt/controls.h"
#include "platform/qt/form_builder.h"

namespace velunor::testing {
namespace {

constexpr QRgb kKey = 0xffffa8ffU;

// The labels as the program's set-up leaves them; everything else is as their form has it.
struct LabelSetUp {
    ControlId id;
    std::string text;
    bool visible;
};

const LabelSetUp kMainLabels[] = {
    {ControlId::透明标签_time, "12:34:56", true},
    {ControlId::透明标签_日期, "2024年5月1日 星期三", true},
    {ControlId::透明标签_差大值, "", true},
    {ControlId::透明标签_停止, "停止", false},
    {ControlId::标签_当前目标, "当前目标", true},
    {ControlId::标签_完成记录, "已完成记录", true},
};

// True when what the screen shows of the window (its shape and the clock's windows) holds
// exactly its drawn pixels that are not the key. The shape is painted into an image so that each
// pixel is compared on its own.
bool shape_is_exact(QWidget* window) {
    const QImage drawn = render_unmasked(window);
    QImage shape(window->size(), QImage::Format_RGB32);
    shape.fill(Qt::black);
    {
        QPainter painter(&shape);
        painter.setClipRegion(shown_shape(window));
        painter.fillRect(shape.rect(), Qt::white);
    }
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const bool keyed = (drawn.pixel(x, y) | 0xff000000U) == kKey;
            const bool shown = shape.pixel(x, y) == 0xffffffffU;
            if (keyed == shown) {
                return false;
            }
        }
    }
    return true;
}

// A point of the control that the window draws (a click on a keyed pixel goes through the
// window); waits for the window's shape to include the control first.
QPoint drawn_point(ControlId id) {
    QWidget* control = widget_of(id);
    QWidget* window = control->window();
    const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
    QPoint found(-1, -1);
    wait_until([&] {
        const QRegion shape = shown_shape(window);
        for (int y = area.top(); y <= area.bottom() && found.x() < 0; ++y) {
            for (int x = area.left(); x <= area.right() && found.x() < 0; ++x) {
                if (shape.contains(QPoint(x, y)) && window->childAt(x, y) == control) {
                    found = {x, y};
                }
            }
        }
        return found.x() >= 0;
    });
    return found;
}

TEST(QtMainWindow, StartsWithTheFormsControlsAtTheProgramsPlace) {
    for (const int items : {0, 3, 9, 12}) {
        SCOPED_TRACE(items);
        RecordingHandler handler;
        QtToolkit& tk = toolkit();
        const int status = run_main(handler, items, [&] {
            const int list_height = items == 0 ? 0 : items >= 10 ? 325 : 35 * items + 25;
            const Rect placed{tk.primary_screen_width() - 300, 0, 300, 112 + list_height};
            EXPECT_EQ(tk.window_geometry(WindowId::main), placed);
            QWidget* window = window_of_widget(WindowId::main);
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->geometry(), QRect(placed.left, 0, 300, placed.height));
            EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
            EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_EQ(window->windowTitle(), QStringLiteral("Velunorv0.7"));
            EXPECT_NEAR(window->windowOpacity(), 150.0 / 255.0, 0.01);

            for (const LabelSetUp& set_up : kMainLabels) {
                SCOPED_TRACE(name(set_up.id));
                const ControlForm& form = form::control(set_up.id);
                EXPECT_EQ(tk.geometry(set_up.id), form.rect);
                EXPECT_EQ(tk.text(set_up.id), set_up.text);
                EXPECT_EQ(tk.is_visible(set_up.id), set_up.visible);
                auto* label = qobject_cast<QLabel*>(widget_of(set_up.id));
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), QString::fromStdString(set_up.text));
                EXPECT_EQ(label->alignment(), qt::alignment_of(form));
                EXPECT_FALSE(label->wordWrap());
                if (form.font.pixel_height != 0) {
                    const QFontInfo font(label->font());
                    EXPECT_EQ(font.pixelSize(), form.font.pixel_height);
                    EXPECT_EQ(font.bold(), form.font.bold);
                    EXPECT_TRUE(font.family().contains(QStringLiteral("CJK")))
                        << font.family().toStdString();
                }
            }
            // The tabs: plain grey backgrounds, white text on the shown list's tab.
            auto* pending = dynamic_cast<qt::GradientLabel*>(widget_of(ControlId::标签_当前目标));
            auto* completed = dynamic_cast<qt::GradientLabel*>(widget_of(ControlId::标签_完成记录));
            ASSERT_TRUE(pending != nullptr && completed != nullptr);
            EXPECT_EQ(pending->gradient(), (std::array<Rgb, 3>{kGrey, kGrey, kGrey}));
            EXPECT_EQ(completed->gradient(), (std::array<Rgb, 3>{kGrey, kGrey, kGrey}));
            EXPECT_EQ(pending->palette().color(QPalette::WindowText), QColor(Qt::white));
            EXPECT_EQ(completed->palette().color(QPalette::WindowText), QColor(Qt::black));

            // The list box: no frame, a scroll bar only when the entries do not fit.
            auto* list = qobject_cast<QListView*>(widget_of(ControlId::列表框_记录));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(tk.is_visible(ControlId::列表框_记录), items > 0);
            EXPECT_EQ(tk.geometry(ControlId::列表框_记录), (Rect{0, 112, 300, list_height}));
            EXPECT_EQ(tk.list_count(), items);
            EXPECT_EQ(tk.list_selected(), -1);
            EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
            EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            const QFontInfo list_font(list->font());
            EXPECT_EQ(list_font.pixelSize(), 29);
            EXPECT_TRUE(list_font.bold());
            if (items > 0) {
                // Rows keep the panel's designed 35 pixels, so up to nine entries fit.
                const int row = 35;
                EXPECT_EQ(list->visualRect(list->model()->index(0, 0)).height(), row);
                EXPECT_EQ(list->verticalScrollBar()->isVisible(), items * row > list_height);
                EXPECT_EQ(list->palette().color(QPalette::Base), QColor(255, 168, 255));
                EXPECT_EQ(list->palette().color(QPalette::Text), QColor(Qt::white));
            }
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(handler.log.front(), "created main");
        EXPECT_EQ(handler.log.back(), "destroying main");
    }
}

TEST(QtMainWindow, ListBoxKeepsEntriesAndOnlyALeftPressSelects) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(handler, 3, [&] {
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(tk.list_text(i), "项目" + std::to_string(i + 1));
            EXPECT_EQ(tk.list_value(i), i + 1);
        }
        for (const int32_t outside : {-1, 3, 1000}) {
            EXPECT_EQ(tk.list_text(outside), "");
            EXPECT_EQ(tk.list_value(outside), -1);
        }
        auto* list = qobject_cast<QListView*>(widget_of(ControlId::列表框_记录));
        ASSERT_NE(list, nullptr);
        QWindow* window = window_of_widget(WindowId::main)->windowHandle();
        // A point of a row's text: the rest of the row is the key colour, which clicks go through.
        const auto row_text = [&](int row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            QWidget* top = list->window();
            const QRegion shape = server_shape(top);
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QPoint p = list->viewport()->mapTo(top, QPoint(x, y));
                    if (shape.contains(p)) {
                        return p;
                    }
                }
            }
            return QPoint(-1, -1);
        };
        ASSERT_TRUE(wait_until([&] { return row_text(2).x() >= 0; }));
        QTest::mouseClick(window, Qt::LeftButton, {}, row_text(1));
        EXPECT_EQ(tk.list_selected(), 1);
        // The right press is reported, and the selection stays where the left press put it.
        QTest::mouseClick(window, Qt::RightButton, {}, row_text(2));
        EXPECT_EQ(tk.list_selected(), 1);
        const std::vector<std::string> presses(handler.log.begin() + 1, handler.log.end());
        EXPECT_EQ(presses, (std::vector<std::string>{"press 6 left", "press 6 right"}));

        tk.list_clear();
        EXPECT_EQ(tk.list_selected(), -1);
        EXPECT_EQ(tk.list_count(), 0);
        tk.list_add("", 7);  // an empty name is an entry like any other
        EXPECT_EQ(tk.list_count(), 1);
        EXPECT_EQ(tk.list_text(0), "");
        EXPECT_EQ(tk.list_value(0), 7);
        // The list menu opens below the entry even when it was added an instant ago, before
        // the view has been told of it: the bottom-left corner of a 35-pixel first row.
        const QPoint corner = list->viewport()->mapToGlobal(QPoint(0, 34));
        EXPECT_EQ(tk.list_entry_position(0), (Point{corner.x(), corner.y()}));
    });
}

TEST(QtMainWindow, EachPressIsReportedOnceForThePressedControl) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(handler, 0, [&] {
        tk.set_visible(ControlId::透明标签_停止, true);
        QWindow* window = window_of_widget(WindowId::main)->windowHandle();
        QTest::mouseClick(window, Qt::LeftButton, {}, drawn_point(ControlId::标签_当前目标));
        QTest::mouseClick(window, Qt::RightButton, {}, drawn_point(ControlId::标签_完成记录));
        QTest::mouseClick(window, Qt::LeftButton, {}, drawn_point(ControlId::透明标签_停止));
        const QPoint time = drawn_point(ControlId::透明标签_time);
        QTest::mouseClick(window, Qt::LeftButton, {}, time);
        QTest::mouseClick(window, Qt::MiddleButton, {}, time);  // not reported
    });
    const std::vector<std::string> expected = {"created main", "press 4 left", "press 5 right",
                                               "press 3 left", "press 0 left", "destroying main"};
    EXPECT_EQ(handler.log, expected);
}

TEST(QtMainWindow, KeyColouredPixelsAreCutOutAndTheShapeFollowsChanges) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(handler, 2, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const auto shape_is_right = [&] { return shape_is_exact(window); };
        EXPECT_TRUE(shape_is_right());
        EXPECT_FALSE(server_shape(window).contains(QPoint(2, 2)));  // background
        EXPECT_FALSE(server_shape(window).isEmpty());

        // Text over the key colour has no blended edge pixels: the time label holds only the
        // key and the text colour.
        const QImage drawn = render_unmasked(window);
        QPoint text_pixel(-1, -1);
        for (int y = 0; y < 112; ++y) {
            for (int x = 0; x < 300; ++x) {
                const QRgb pixel = drawn.pixel(x, y) | 0xff000000U;
                if (QRect(8, 88, 121, 16).contains(x, y)) {
                    continue;  // the tabs draw on their own grey
                }
                ASSERT_TRUE(pixel == kKey || pixel == 0xffffffffU)
                    << "pixel " << x << "," << y << " is " << std::hex << pixel;
                if (pixel == 0xffffffffU && text_pixel.x() < 0) {
                    text_pixel = {x, y};
                }
            }
        }
        ASSERT_GE(text_pixel.x(), 0);

        // On the screen, a key pixel shows what lies beneath and a text pixel shows the text.
        const QPoint origin = window->geometry().topLeft();
        EXPECT_TRUE(wait_until([&] {
            const QImage screen = QGuiApplication::primaryScreen()
                                      ->grabWindow(0, origin.x(), origin.y(), 300, 112)
                                      .toImage();
            return (screen.pixel(2, 2) | 0xff000000U) != kKey &&
                   (screen.pixel(text_pixel) | 0xff000000U) == 0xffffffffU;
        }));

        // Through the X server: a click on a keyed pixel reaches what lies beneath, even one
        // between the clock's strokes; a click on the clock's text reaches the window as a
        // press on the clock, whichever the button.
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (!xdotool.isEmpty()) {
            const auto click_at = [&](QPoint p, int button) {
                QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(p.x()),
                                            QString::number(p.y()), QStringLiteral("click"),
                                            QString::number(button)});
            };
            const size_t before = handler.log.size();
            click_at(origin + QPoint(2, 2), 1);
            click_at(origin + text_pixel - QPoint(1, 0), 1);
            click_at(origin + text_pixel, 1);
            click_at(origin + text_pixel, 3);
            EXPECT_TRUE(wait_until([&] { return handler.log.size() > before + 1; }));
            QTest::qWait(100);
            EXPECT_EQ(std::vector<std::string>(handler.log.begin() + static_cast<long>(before),
                                               handler.log.end()),
                      (std::vector<std::string>{"press 0 left", "press 0 right"}));
        }

        // New texts, new entries, a selection and a new size all reshape the window.
        tk.set_text(ControlId::透明标签_time, "88:88:88");
        tk.set_text(ControlId::透明标签_差大值, "1年2月3天");
        EXPECT_TRUE(wait_until(shape_is_right));
        tk.list_add("项目3", 3);
        tk.set_geometry(ControlId::列表框_记录, {0, 112, 300, 130});
        tk.set_window_geometry(WindowId::main, {origin.x(), 0, 300, 242});
        EXPECT_TRUE(wait_until([&] {
            return shape_is_right() && server_shape(window).boundingRect().bottom() > 112 + 95;
        }));
        auto* list = qobject_cast<QListView*>(widget_of(ControlId::列表框_记录));
        list->setCurrentIndex(list->model()->index(2, 0));
        EXPECT_TRUE(wait_until(shape_is_right));
        tk.set_visible(ControlId::列表框_记录, false);
        tk.set_window_geometry(WindowId::main, {origin.x(), 0, 300, 112});
        EXPECT_TRUE(wait_until([&] {
            return shape_is_right() && server_shape(window).boundingRect().bottom() <= 111;
        }));

        // A window with nothing but the key shows nothing at all (an empty shape would mean
        // "unshaped" to X and show it whole).
        for (ControlId id :
             {ControlId::透明标签_time, ControlId::透明标签_日期, ControlId::透明标签_差大值,
              ControlId::标签_当前目标, ControlId::标签_完成记录}) {
            tk.set_visible(id, false);
        }
        EXPECT_TRUE(wait_until([&] {
            return !server_shape(window).isEmpty() &&
                   !shown_shape(window).intersects(QRegion(window->rect()));
        }));
    });
}

bool clock_stays_with(QWidget* window, bool shown);

// A plain window that counts the presses it gets.
class PressCounter final : public QWidget {
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent* /*event*/) override { ++presses; }
};

// A window that lets the mouse through lets it through its clock too, to the window beneath;
// made to take clicks again, its clock takes them as the window's.
TEST(QtMainWindow, AWindowThatLetsClicksThroughLetsThemThroughItsClock) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) {
        GTEST_SKIP() << "xdotool is not installed";
    }
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(handler, 0, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        const auto let_through = [&](bool through) {
            tk.apply_window_transparency(WindowId::main, {.alpha = 150,
                                                          .use_alpha = true,
                                                          .key = {0xff, 0xa8, 0xff},
                                                          .use_key = true,
                                                          .click_through = through});
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            ASSERT_TRUE(wait_until([&] { return shape_is_exact(window); }));
        };
        const auto click_clock = [&](int button) {
            const QPoint at = window->mapToGlobal(drawn_point(ControlId::透明标签_time));
            QProcess::execute(xdotool, {QStringLiteral("mousemove"), QString::number(at.x()),
                                        QString::number(at.y()), QStringLiteral("click"),
                                        QString::number(button)});
        };
        PressCounter beneath;
        beneath.setWindowFlag(Qt::FramelessWindowHint);
        beneath.setGeometry(window->geometry());
        beneath.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
        const size_t before = handler.log.size();
        let_through(true);
        window->raise();
        ASSERT_TRUE(wait_until([&] { return clock_stays_with(window, true); }));
        click_clock(1);
        EXPECT_TRUE(wait_until([&] { return beneath.presses == 1; }));
        let_through(false);
        click_clock(3);
        EXPECT_TRUE(wait_until([&] { return handler.log.size() > before; }));
        EXPECT_EQ(std::vector<std::string>(handler.log.begin() + static_cast<long>(before),
                                           handler.log.end()),
                  std::vector<std::string>{"press 0 right"});
        EXPECT_EQ(beneath.presses, 1);
    });
}

// The two ways the shape reaches the X server: a bitmap in memory shared with it, and, where
// the server cannot share memory (or Qt is told not to), rectangles of the changed band.
struct ShapeTransport {
    const char* name;
    bool shared_memory;
};

void PrintTo(const ShapeTransport& transport, std::ostream* out) {
    *out << transport.name;
}

class QtMainWindowShape : public ::testing::TestWithParam<ShapeTransport> {
  protected:
    void SetUp() override {
        if (!GetParam().shared_memory) {
            qputenv("QT_XCB_NO_MITSHM", "1");
        }
    }
    void TearDown() override { qunsetenv("QT_XCB_NO_MITSHM"); }
};

// A second of the clock sends only what changed; after a hundred of them, a countdown started
// with its own texts and stopped again, the shape still holds exactly the drawn pixels.
TEST_P(QtMainWindowShape, StaysExactThroughTicksAndACountdown) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(handler, 3, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(wait_until([&] { return shape_is_exact(window); }));
        constexpr int kStart = 30;
        constexpr int kStop = 70;
        for (int tick = 0; tick < 100; ++tick) {
            const int seconds = tick < kStart || tick >= kStop ? 3600 * 9 + 59 * 60 + tick
                                                               : 86400 - 7 * (tick - kStart);
            char time[16];
            (void)std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600 % 24,
                                seconds / 60 % 60, seconds % 60);
            if (tick == kStart) {
                tk.set_visible(ControlId::透明标签_停止, true);
                tk.set_text(ControlId::透明标签_日期, "项目2");
            }
            if (tick >= kStart && tick < kStop) {
                tk.set_text(ControlId::透明标签_差大值,
                            "剩余:" + std::to_string(40 - (tick - kStart) / 10) + "天");
            }
            if (tick == kStop) {
                tk.set_visible(ControlId::透明标签_停止, false);
                tk.set_text(ControlId::透明标签_差大值, "");
                tk.set_text(ControlId::透明标签_日期, "2024年5月1日 星期三");
            }
            tk.set_text(ControlId::透明标签_time, time);
            QTest::qWait(1);  // the shape goes out once control is back in the event loop
        }
        EXPECT_TRUE(wait_until([&] { return shape_is_exact(window); }));
        EXPECT_FALSE(server_shape(window).contains(QPoint(2, 2)));

        // Nothing but the key: nothing shown (an empty shape would mean "unshaped" to X), and
        // back again.
        const std::vector<ControlId> labels = {ControlId::透明标签_time,   ControlId::透明标签_日期,
                                               ControlId::透明标签_差大值, ControlId::标签_当前目标,
                                               ControlId::标签_完成记录,   ControlId::列表框_记录};
        for (ControlId id : labels) {
            tk.set_visible(id, false);
        }
        EXPECT_TRUE(wait_until([&] {
            return !server_shape(window).isEmpty() &&
                   !shown_shape(window).intersects(QRegion(window->rect()));
        }));
        for (ControlId id : labels) {
            tk.set_visible(id, true);
        }
        EXPECT_TRUE(wait_until([&] {
            return shape_is_exact(window) && shown_shape(window).intersects(window->rect());
        }));
    });
}

// Each pixel that a change of the clock shows is drawn on the screen, although the server's
// notice of the newly shown pixels is not acted upon when the repaint after the change draws them.
TEST_P(QtMainWindowShape, NewlyShownPixelsAreDrawnOnTheScreen) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(handler, 3, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QRect label(widget_of(ControlId::透明标签_time)->mapTo(window, QPoint(0, 0)),
                          widget_of(ControlId::透明标签_time)->size());
        const auto label_on_screen = [&] {
            if (!shape_is_exact(window)) {
                return false;
            }
            const QImage drawn = render_unmasked(window);
            const QRegion shape = shown_shape(window);
            const QPoint origin = window->geometry().topLeft();
            const QImage screen =
                QGuiApplication::primaryScreen()
                    ->grabWindow(0, origin.x() + label.x(), origin.y() + label.y(), label.width(),
                                 label.height())
                    .toImage();
            for (int y = 0; y < label.height(); ++y) {
                for (int x = 0; x < label.width(); ++x) {
                    const QPoint p = label.topLeft() + QPoint(x, y);
                    if (shape.contains(p) &&
                        (screen.pixel(x, y) | 0xff000000U) != (drawn.pixel(p) | 0xff000000U)) {
                        return false;
                    }
                }
            }
            return true;
        };
        // Every text shows pixels the one before hid: wider digits, then a wholly new set.
        for (const char* time : {"11:11:11", "88:88:88", "10:01:10", "47:47:47", "88:88:88"}) {
            tk.set_text(ControlId::透明标签_time, time);
            EXPECT_TRUE(wait_until(label_on_screen)) << time;
        }
        // A window that covered the clock and went away: the server's notice then is acted upon.
        tk.set_text(ControlId::透明标签_time, "10:01:10");
        QWidget cover;
        cover.setWindowFlag(Qt::FramelessWindowHint);
        cover.setGeometry(QRect(window->geometry().topLeft() + label.topLeft(), label.size()));
        cover.setStyleSheet(QStringLiteral("background: black"));
        cover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
        QTest::qWait(50);
        cover.hide();
        EXPECT_TRUE(wait_until(label_on_screen));
    });
}

// True when each of the clock's windows is shown directly above the window (its frame, where a
// window manager gives it one), with nothing shown in between; with `shown` false, when none of
// them is shown.
bool clock_stays_with(QWidget* window, bool shown) {
    const std::vector<ClockWindow> clock = clock_windows();
    const auto viewable = static_cast<size_t>(
        std::count_if(clock.begin(), clock.end(), [](const ClockWindow& c) { return c.viewable; }));
    if (!shown || clock.empty()) {
        return !shown && viewable == 0;
    }
    if (viewable != clock.size()) {
        return false;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    auto frame = static_cast<xcb_window_t>(window->winId());
    std::vector<xcb_window_t> stack;  // the root window's children, bottom first
    std::vector<bool> mapped;
    for (;;) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, frame), nullptr);
        if (tree == nullptr) {
            return false;
        }
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        free(tree);  // NOLINT(cppcoreguidelines-no-malloc)
        if (parent == root) {
            tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
            const xcb_window_t* children = xcb_query_tree_children(tree);
            stack.assign(children, children + xcb_query_tree_children_length(tree));
            free(tree);  // NOLINT(cppcoreguidelines-no-malloc)
            break;
        }
        frame = parent;
    }
    for (const xcb_window_t child : stack) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, child), nullptr);
        mapped.push_back(attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE);
        free(attributes);  // NOLINT(cppcoreguidelines-no-malloc)
    }
    const auto at = std::find(stack.begin(), stack.end(), frame);
    size_t next = static_cast<size_t>(at - stack.begin()) + 1;
    for (size_t found = 0; found < clock.size(); ++next) {
        if (next >= stack.size()) {
            return false;
        }
        if (!mapped[next]) {
            continue;
        }
        const bool ours = std::any_of(clock.begin(), clock.end(),
                                      [&](const ClockWindow& c) { return c.id == stack[next]; });
        if (!ours) {
            return false;
        }
        ++found;
    }
    return true;
}

// The clock's windows go with the window: directly above it when another window covers it and
// when it is raised or lowered, along with it when it moves, away while it is hidden; and the
// clock shows its latest text when the window comes back.
TEST(QtMainWindow, TheClocksWindowsStayWithTheWindow) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(handler, 2, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const Rect place = tk.window_geometry(WindowId::main);
        QWidget cover;
        cover.setWindowFlag(Qt::FramelessWindowHint);
        cover.setStyleSheet(QStringLiteral("background: black"));
        struct Step {
            const char* what;
            std::function<void()> act;
            bool shown;
        };
        const Step steps[] = {
            {"first shown", [] {}, true},
            {"covered by another window",
             [&] {
                 cover.setGeometry(window->geometry().adjusted(-10, 0, 0, 0));
                 cover.show();
             },
             true},
            {"raised", [&] { window->raise(); }, true},
            {"lowered", [&] { window->lower(); }, true},
            {"moved",
             [&] {
                 tk.set_window_geometry(
                     WindowId::main, {place.left - 120, place.top + 40, place.width, place.height});
             },
             true},
            {"hidden", [&] { window->hide(); }, false},
            {"given a new time while hidden",
             [&] { tk.set_text(ControlId::透明标签_time, "20:47:13"); }, false},
            {"shown again", [&] { window->show(); }, true},
            {"raised over the other window again", [&] { window->raise(); }, true},
        };
        for (const Step& step : steps) {
            step.act();
            EXPECT_TRUE(wait_until([&] {
                return clock_stays_with(window, step.shown) &&
                       (!step.shown || shape_is_exact(window));
            })) << step.what;
        }
    });
}

// Where only the desktop lies beneath the clock, a backdrop below the window shows the
// desktop's background there (a glyph's old pixels are then the backdrop's to repaint); a
// window beneath the clock sends it away and shows through the clock's key pixels, and the
// backdrop comes back when that window goes.
TEST(QtMainWindow, TheClocksBackdropGivesWayToAWindowBeneath) {
    RecordingHandler handler;
    run_main(handler, 2, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QWidget* label = widget_of(ControlId::透明标签_time);
        const QRect box(window->mapToGlobal(label->mapTo(window, QPoint(0, 0))), label->size());
        const auto backdrop_shown = [&] {
            const std::vector<ClockWindow> found = clock_windows("velunor-clock-backdrop");
            return found.size() == 1 && found[0].viewable && found[0].geometry == box;
        };
        // A key pixel of the label, left of its text.
        const auto screen_shows = [&](QRgb colour) {
            const QImage screen = QGuiApplication::primaryScreen()
                                      ->grabWindow(0, box.x() + 1, box.y() + 1, 1, 1)
                                      .toImage();
            return (screen.pixel(0, 0) | 0xff000000U) == (colour | 0xff000000U);
        };
        const QRgb blue = qRgb(0x33, 0x66, 0xcc);
        EXPECT_TRUE(wait_until([&] {
            return clock_stays_with(window, true) && backdrop_shown() && !screen_shows(kKey);
        }));

        QWidget beneath;
        beneath.setWindowFlag(Qt::FramelessWindowHint);
        beneath.setStyleSheet(QStringLiteral("background: #3366cc"));
        beneath.setGeometry(window->geometry());
        beneath.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));
        window->raise();
        EXPECT_TRUE(wait_until([&] {
            return clock_stays_with(window, true) && !backdrop_shown() && screen_shows(blue);
        }));

        beneath.hide();
        EXPECT_TRUE(wait_until([&] {
            return clock_stays_with(window, true) && backdrop_shown() && !screen_shows(blue) &&
                   !screen_shows(kKey);
        }));
    });
}

// Texts of several widths set on the clock before the window first shows: its windows are made
// for the last one, one per character, and show exactly what the label draws.
TEST(QtMainWindow, TheClockShowsTheLastTextSetBeforeTheWindowFirstShows) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    handler.created = [&tk](WindowId window) {
        if (window == WindowId::main) {
            for (const char* time : {"1:1", "88:88:88:88", "10:01:10"}) {
                tk.set_text(ControlId::透明标签_time, time);
            }
        }
    };
    run_main(handler, 2, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(
            wait_until([&] { return clock_stays_with(window, true) && shape_is_exact(window); }));
        EXPECT_EQ(clock_windows().size(), std::string("10:01:10").size());
    });
}

// The clock's windows keep each glyph's shape on the server once it has been shown; a new font
// draws every glyph anew, and a glyph kept from the font before would show the wrong strokes.
TEST(QtMainWindow, TheClocksWindowsFollowAChangeOfFont) {
    RecordingHandler handler;
    QtToolkit& tk = toolkit();
    run_main(handler, 2, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QWidget* clock = widget_of(ControlId::透明标签_time);
        const QFont first = clock->font();
        QFont smaller = first;
        smaller.setPixelSize(QFontInfo(first).pixelSize() * 2 / 3);
        QFont bold = first;
        bold.setBold(true);
        struct Step {
            const char* what;
            QFont font;
            const char* time;
        };
        const Step steps[] = {
            {"every digit shown once", first, "01:23:45"},
            {"the rest of them", first, "67:89:01"},
            {"a smaller font", smaller, "01:23:45"},
            {"a bold font", bold, "67:89:01"},
            {"the first font again", first, "01:23:45"},
            {"the first font, digits seen before", first, "67:89:01"},
        };
        for (const Step& step : steps) {
            clock->setFont(step.font);
            tk.set_text(ControlId::透明标签_time, step.time);
            EXPECT_TRUE(wait_until([&] {
                return shape_is_exact(window) && !clock_windows().empty();
            })) << step.what;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Transports, QtMainWindowShape,
                         ::testing::Values(ShapeTransport{"SharedBitmap", true},
                                           ShapeTransport{"Rectangles", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velunor::testing
