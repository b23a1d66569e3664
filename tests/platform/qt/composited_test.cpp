// The colour-keyed panel where a compositing manager runs (xcompmgr, started and stopped by the
// tests on a display with openbox): drawn translucent, its look the shaped window's, clicks on its
// key pixels going through, its clock ticking without a change of shape, and a compositor
// starting and stopping under it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPalette>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "display_environment.h"
#include "platform/qt/colour_key.h"
#include "platform/qt/painting.h"
#include "platform/qt/selection_watch.h"
#include "platform/qt/translucent_window.h"

extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace velunor::testing {
namespace {

constexpr QRgb kKey = 0xffffa8ffU;
constexpr int kAlpha = 150;
constexpr QRgb kBeneath = 0xff2878c8U;  // the window beneath the panel
constexpr const char* kCompositorSelection = "_NET_WM_CM_S";
constexpr int kPatience = 15000;  // milliseconds to wait for the X server, the WM, the compositor

// Runs events until the condition holds, for as long as a machine under load may need: the X
// server, the window manager and the compositor each take their turn.
bool settles(const std::function<bool()>& condition) {
    return wait_until(condition, kPatience);
}

// xcompmgr on the test's display, from start() until stop() or the end of the object.
class Compositor {
  public:
    Compositor() = default;
    ~Compositor() { stop(); }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // True once it holds the compositing manager's selection.
    bool start() {
        char name[] = "xcompmgr";
        char* argv[] = {name, nullptr};
        // Its notes of errors on windows that have gone meanwhile are not the test's.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, name, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            return false;
        }
        return settles([] { return qt::selection_owned(kCompositorSelection); });
    }

    // True once nothing holds the selection.
    bool stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return settles([] { return !qt::selection_owned(kCompositorSelection); });
    }

  private:
    pid_t pid_ = -1;
};

// A plain window of one colour under the panel's corner, which records the presses it gets.
class Beneath final : public QWidget {
  public:
    // Kept below the panel: a click on it would otherwise raise it above.
    Beneath()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint) {
        QPalette palette;
        palette.setColor(QPalette::Window, QColor::fromRgb(kBeneath));
        setPalette(palette);
        setAutoFillBackground(true);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        setGeometry(screen.right() - 599, screen.top(), 600, 600);
    }
    int presses = 0;

    // Shows it and waits for it on the screen. Openbox just started (the first window of a
    // test's display) now and then leaves the first map request unanswered: then once more.
    bool show_and_wait() {
        for (int attempt = 0; attempt < 2; ++attempt) {
            show();
            if (QTest::qWaitForWindowExposed(this, kPatience / 2)) {
                return true;
            }
            hide();
        }
        return false;
    }

  protected:
    void mousePressEvent(QMouseEvent* /*event*/) override { ++presses; }
};

// One channel of a pixel drawn at alpha kAlpha over kBeneath.
int blended(int drawn, int beneath) {
    return (drawn * kAlpha + beneath * (255 - kAlpha) + 127) / 255;
}

// The screen under the window, as a compositor shows it.
QImage on_screen(QWidget* window) {
    const QPoint at = window->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The pixels of `seen` that are further than `tolerance` in a channel from `expected`.
int differing_pixels(const QImage& seen, const QImage& expected, int tolerance) {
    if (seen.size() != expected.size()) {
        return seen.width() * seen.height() + 1;
    }
    int count = 0;
    for (int y = 0; y < seen.height(); ++y) {
        for (int x = 0; x < seen.width(); ++x) {
            const QRgb a = seen.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > tolerance ||
                std::abs(qGreen(a) - qGreen(b)) > tolerance ||
                std::abs(qBlue(a) - qBlue(b)) > tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// The window as drawn, its transparent pixels (the key, where the window is translucent) in the
// key colour.
QImage rendered(QWidget* window) {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window->render(&image, QPoint(), QRegion(window->rect()),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    QImage opaque(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            opaque.setPixel(x, y, qAlpha(p) == 0 ? kKey : (p | 0xff000000U));
        }
    }
    return opaque;
}

// The window as the shaped design shows it over kBeneath: key pixels show what lies beneath,
// every other pixel is drawn at alpha kAlpha.
QImage shaped_look(QWidget* window) {
    QImage look = rendered(window);
    for (int y = 0; y < look.height(); ++y) {
        for (int x = 0; x < look.width(); ++x) {
            const QRgb p = look.pixel(x, y) | 0xff000000U;
            look.setPixel(x, y,
                          p == kKey ? kBeneath
                                    : qRgb(blended(qRed(p), qRed(kBeneath)),
                                           blended(qGreen(p), qGreen(kBeneath)),
                                           blended(qBlue(p), qBlue(kBeneath))));
        }
    }
    return look;
}

// Waits for the screen to show the window as the shaped design shows it; a failure says by how
// many pixels they still differ.
void expect_shaped_look_on_screen(QWidget* window) {
    const QImage expected = shaped_look(window);
    QImage seen;
    EXPECT_TRUE(settles([&] {
        seen = on_screen(window);
        return differing_pixels(seen, expected, 2) == 0;
    })) << differing_pixels(seen, expected, 2)
        << " pixels differ";
}

// The clock's text for a number of seconds since midnight, a day on.
std::string clock_text(int seconds) {
    char time[16];
    (void)std::snprintf(time, sizeof time, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                        seconds % 60);
    return time;
}

// The pixels of the window that are not the key colour.
QRegion drawn_region(QWidget* window) {
    return qt::region_without_colour(rendered(window), kKey);
}

// A window keyed the way the panel is: the key as background, a white text without
// anti-aliasing, a block of colour.
std::unique_ptr<QWidget> keyed_window(bool translucent) {
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground, translucent);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor::fromRgb(kKey));
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window->setGeometry(screen.right() - 299, screen.top() + 20, 300, 100);
    auto* text = new QLabel(QStringLiteral("12:34:56 测试"), window.get());
    QFont font = text->font();
    font.setPixelSize(36);
    font.setStyleStrategy(QFont::NoAntialias);
    text->setFont(font);
    QPalette ink;
    ink.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(ink);
    text->setGeometry(4, 4, 292, 50);
    auto* block = new QLabel(window.get());
    QPalette red;
    red.setColor(QPalette::Window, QColor(200, 30, 30));
    block->setPalette(red);
    block->setAutoFillBackground(true);
    block->setGeometry(20, 70, 60, 20);
    window->setWindowOpacity(kAlpha / 255.0);
    return window;
}

TEST(QtComposited, TheTranslucentWindowLooksAsTheShapedOneAndTakesClicksOnlyWhereDrawn) {
    (void)toolkit();
    // Mapped before the compositor starts, as a desktop's windows are.
    Beneath beneath;
    ASSERT_TRUE(beneath.show_and_wait());
    Compositor compositor;
    ASSERT_TRUE(compositor.start()) << "xcompmgr did not start";

    // Today's shaped window under the compositor: the look to keep.
    QImage shaped;
    {
        std::unique_ptr<QWidget> window = keyed_window(false);
        qt::ColourKeyShape shape(window.get(), kKey);
        shape.update_now();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QImage expected = shaped_look(window.get());
        ASSERT_TRUE(settles([&] {
            shaped = on_screen(window.get());
            return differing_pixels(shaped, expected, 2) == 0;
        })) << differing_pixels(shaped, expected, 2)
            << " pixels differ from the shaped look";
    }

    std::unique_ptr<QWidget> window = keyed_window(true);
    qt::TranslucentKeyWindow translucent(window.get(), kKey, nullptr);
    translucent.update_now();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(server_depth(window.get()), 32);
    EXPECT_TRUE(server_shape(window.get()).isEmpty()) << "a bounding shape is set";
    QImage seen;
    EXPECT_TRUE(settles([&] {
        seen = on_screen(window.get());
        return differing_pixels(seen, shaped, 1) == 0;
    })) << differing_pixels(seen, shaped, 1)
        << " pixels differ from the shaped window's";
    EXPECT_EQ(server_input_shape(window.get()), drawn_region(window.get()));

    // The program sets the key colour again (as a new background): it stays transparent.
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kKey));
    window->setPalette(palette);
    EXPECT_EQ(window->palette().color(QPalette::Window).alpha(), 0);
}

// The panel set up as the program does, on a compositor started before it.
class QtCompositedPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        (void)toolkit();
        beneath = std::make_unique<Beneath>();
        ASSERT_TRUE(beneath->show_and_wait());
        ASSERT_TRUE(compositor.start()) << "xcompmgr did not start";
    }

    Compositor compositor;
    std::unique_ptr<Beneath> beneath;  // made once the application is
    RecordingHandler handler;
};

TEST_F(QtCompositedPanel, ClicksOnKeyPixelsReachTheWindowBeneathAndOthersThePanel) {
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    ASSERT_FALSE(xdotool.isEmpty()) << "xdotool is missing";
    run_main(handler, 2, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_EQ(server_depth(window), 32);
        ASSERT_TRUE(settles([&] { return !server_input_shape(window).isEmpty(); }));
        // A pixel of the first entry's text.
        auto* list = qobject_cast<QListView*>(widget_of(ControlId::列表框_记录));
        ASSERT_NE(list, nullptr);
        const QRegion drawn = drawn_region(window);
        const QRect row(list->viewport()->mapTo(window, QPoint(0, 0)),
                        list->visualRect(list->model()->index(0, 0)).size());
        const QRegion row_text = drawn.intersected(row);
        ASSERT_FALSE(row_text.isEmpty());
        struct Case {
            const char* what;
            QPoint at;
            const char* press;  // what the panel reports; null: the window beneath gets it
        };
        const Case cases[] = {
            {"the tab 当前目标", {33, 96}, "press 4 left"},
            {"the key left of the tabs", {2, 100}, nullptr},
            {"the list's key right of its entries", {290, 150}, nullptr},
            {"an entry's text", row_text.begin()->topLeft(), "press 6 left"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(drawn.contains(c.at), c.press != nullptr) << "the panel has changed";
            const size_t logged = handler.log.size();
            const int pressed = beneath->presses;
            const QPoint p = window->mapToGlobal(c.at);
            QProcess::execute(
                xdotool, {QStringLiteral("mousemove"), QString::number(p.x()),
                          QString::number(p.y()), QStringLiteral("click"), QStringLiteral("1")});
            EXPECT_TRUE(
                settles([&] { return handler.log.size() > logged || beneath->presses > pressed; }));
            if (c.press == nullptr) {
                EXPECT_EQ(beneath->presses, pressed + 1);
                EXPECT_EQ(handler.log.size(), logged);
            } else {
                EXPECT_EQ(beneath->presses, pressed);
                ASSERT_EQ(handler.log.size(), logged + 1);
                EXPECT_EQ(handler.log.back(), c.press);
            }
        }
    });
}

TEST_F(QtCompositedPanel, TheClockTicksWithoutAnyChangeOfShapeAndShowsItsLastTime) {
    QtToolkit& tk = toolkit();
    run_main(handler, 3, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(settles([&] { return !server_input_shape(window).isEmpty(); }));
        QCoreApplication::processEvents();  // what the window's showing asked for
        const QRegion input = server_input_shape(window);
        // The server tells a connection of its own of every change of the window's shapes.
        xcb_connection_t* watcher = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(watcher), 0);
        const auto id = static_cast<xcb_window_t>(window->winId());
        xcb_shape_select_input(watcher, id, 1);
        free(xcb_get_input_focus_reply(watcher, xcb_get_input_focus(watcher), nullptr));
        for (int tick = 0; tick < 100; ++tick) {
            tk.set_text(ControlId::透明标签_time, clock_text(3600 * 9 + 59 * 60 + 13 * tick));
            QTest::qWait(1);
        }
        QTest::qWait(50);
        free(xcb_get_input_focus_reply(watcher, xcb_get_input_focus(watcher), nullptr));
        const uint8_t shape_notify = xcb_get_extension_data(watcher, &xcb_shape_id)->first_event;
        int changes = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(watcher)) {
            changes += (event->response_type & 0x7f) == shape_notify ? 1 : 0;
            free(event);
        }
        xcb_disconnect(watcher);
        EXPECT_EQ(changes, 0) << "the ticks changed the window's shapes";
        EXPECT_EQ(server_input_shape(window), input);
        EXPECT_TRUE(server_shape(window).isEmpty());
        // Every pixel of the clock's last time is on the screen, and takes clicks.
        const QRegion drawn = drawn_region(window);
        EXPECT_TRUE(input.intersected(drawn) == drawn) << "drawn pixels that clicks go through";
        expect_shaped_look_on_screen(window);
    });
}

// Records the regions a widget is asked to paint.
class PaintLog final : public QObject {
  public:
    explicit PaintLog(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    ~PaintLog() override {
        if (widget_ != nullptr) {
            widget_->removeEventFilter(this);
        }
    }
    PaintLog(const PaintLog&) = delete;
    PaintLog& operator=(const PaintLog&) = delete;
    QRegion painted;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<QWidget> widget_;
};

// Sets the label's text as the toolkit does, and tells whether the label repainted by cells (as
// the label's layout and the shared rule say) and drew what a whole repaint draws.
void expect_cells_drawn_as_whole(QLabel* label, const QString& text, bool by_cells) {
    const std::optional<qt::LabelLayout> was = qt::lay_out_label(*label, label->text());
    const std::optional<qt::LabelLayout> is = qt::lay_out_label(*label, text);
    ASSERT_TRUE(was && is);
    const TextRepaint rule =
        text_repaint(was->cells, is->cells, std::max(was->overhang, is->overhang), label->width());
    EXPECT_EQ(!rule.whole, by_cells) << "the rule's answer has changed";
    PaintLog log(label);
    qt::set_label_text(*label, text);
    ASSERT_TRUE(settles([&] { return !log.painted.isEmpty(); }));
    QTest::qWait(20);
    // Over the rows of the old and the new line's ink only (an empty text has none), which leave
    // out some of the label's.
    QRect band;
    for (const qt::LabelLayout* layout : {&*was, &*is}) {
        if (layout->top < layout->bottom) {
            band |= QRect(0, layout->top, label->width(), layout->bottom - layout->top);
        }
    }
    const int top = band.top();
    const int rows = band.height();
    EXPECT_LT(rows, label->height());
    if (rule.whole) {
        EXPECT_EQ(log.painted, QRegion(0, top, label->width(), rows));
    } else {
        QRegion cells;
        for (const CellSpan& span : rule.spans) {
            cells += QRect(span.left, top, span.right - span.left, rows);
        }
        EXPECT_EQ(log.painted, cells) << "not the changed cells alone";
    }
    // What the window shows is what a whole repaint draws.
    QWidget* window = label->window();
    const QImage whole = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage seen;
    EXPECT_TRUE(settles([&] {
        seen = QGuiApplication::primaryScreen()
                   ->grabWindow(window->winId())
                   .toImage()
                   .convertToFormat(QImage::Format_RGB32);
        return differing_pixels(seen, whole, 0) == 0;
    })) << differing_pixels(seen, whole, 0)
        << " pixels differ";
}

// A label in a face whose digits share one width: a tick repaints the cells of the changed
// digits only, and they draw what a whole repaint draws, however the text is aligned.
TEST(QtLabelCells, ATickRepaintsTheChangedDigitsAndDrawsAsAWholeRepaint) {
    (void)toolkit();
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.setGeometry(screen.left() + 40, screen.top() + 40, 300, 80);
    auto* label = new QLabel(QStringLiteral("09:59:58"), &window);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(40);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    label->setFont(font);
    label->setGeometry(0, 0, 300, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char* text;
        bool by_cells;
    };
    const Case cases[] = {
        {"09:59:59", true},       // the last digit
        {"10:00:00", true},       // every digit; the colons stay
        {"10:00:00 ", false},     // one cell more: the line moves
        {"1天 02:03:04", false},  // another form
        {"1天 02:03:03", true},   // a digit after a wide character keeps its place
        {"1天 00:00:00", true},
        {"1时 00:00:00", false},  // a changed character that may join its neighbours
        {"", false},
    };
    for (const Qt::Alignment align : {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignRight}) {
        label->setAlignment(align | Qt::AlignVCenter);
        label->setText(QStringLiteral("09:59:58"));
        QTest::qWait(20);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " aligned " + std::to_string(align));
            expect_cells_drawn_as_whole(label, QString::fromUtf8(c.text), c.by_cells);
        }
    }
}

// The panel's clock in its own face (whose digits may differ in width): every tick draws what a
// whole repaint draws, under the compositor.
TEST_F(QtCompositedPanel, TheClocksTicksDrawWhatAWholeRepaintDraws) {
    QtToolkit& tk = toolkit();
    run_main(handler, 3, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        auto* clock = qobject_cast<QLabel*>(widget_of(ControlId::透明标签_time));
        ASSERT_NE(clock, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(settles([&] { return !server_input_shape(window).isEmpty(); }));
        int by_cells = 0;
        for (int tick = 0; tick < 40; ++tick) {
            const std::string time = clock_text(3600 * 9 + 59 * 60 + 50 + tick);
            SCOPED_TRACE(time);
            const std::optional<qt::LabelLayout> was = qt::lay_out_label(*clock, clock->text());
            const std::optional<qt::LabelLayout> is =
                qt::lay_out_label(*clock, QString::fromStdString(time));
            ASSERT_TRUE(was && is);
            by_cells += text_repaint(was->cells, is->cells, 0, clock->width()).whole ? 0 : 1;
            tk.set_text(ControlId::透明标签_time, time);
            expect_shaped_look_on_screen(window);
        }
        RecordProperty("ticks_by_cells", by_cells);
    });
}

// A menu open, an entry selected, a countdown shown: the design changes under them, and they
// stay.
TEST(QtCompositorChange, TheDesignFollowsACompositorStartingAndStoppingAndNothingIsLost) {
    QtToolkit& tk = toolkit();
    Compositor compositor;
    ASSERT_TRUE(compositor.stop());
    RecordingHandler handler;
    run_main(handler, 3, [&] {
        QWidget* window = window_of_widget(WindowId::main);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto* list = qobject_cast<QListView*>(widget_of(ControlId::列表框_记录));
        ASSERT_NE(list, nullptr);
        list->setCurrentIndex(list->model()->index(1, 0));
        tk.set_text(ControlId::透明标签_time, "1天 02:03:04");
        tk.set_text(ControlId::透明标签_日期, "项目2");
        tk.popup_menu(MenuId::菜单_列表选项, {1500, 200}, MenuOpening::pointer);
        QMenu* menu = nullptr;
        ASSERT_TRUE(settles([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr && menu->isVisible();
        }));
        const Rect placed = tk.window_geometry(WindowId::main);
        const auto nothing_lost = [&] {
            EXPECT_EQ(tk.list_count(), 3);
            EXPECT_EQ(tk.list_selected(), 1);
            EXPECT_EQ(tk.list_text(2), "项目3");
            EXPECT_EQ(tk.text(ControlId::透明标签_time), "1天 02:03:04");
            EXPECT_EQ(tk.text(ControlId::透明标签_日期), "项目2");
            EXPECT_EQ(tk.window_geometry(WindowId::main), placed);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(QApplication::activePopupWidget(), menu);
            EXPECT_TRUE(menu->isVisible());
        };
        const auto shaped = [&] {
            return server_depth(window) == 24 && !server_shape(window).isEmpty() &&
                   !server_shape(window).contains(QPoint(2, 2));
        };
        const auto translucent = [&] {
            return server_depth(window) == 32 && server_shape(window).isEmpty() &&
                   server_input_shape(window) ==
                       drawn_region(window) + server_input_shape(window).intersected(
                                                  widget_of(ControlId::透明标签_time)->geometry());
        };
        ASSERT_TRUE(settles(shaped)) << "not shaped without a compositor";
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_TRUE(compositor.start()) << "xcompmgr did not start";
            EXPECT_TRUE(settles(translucent)) << "not translucent under a compositor";
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            nothing_lost();
            ASSERT_TRUE(compositor.stop());
            EXPECT_TRUE(settles(shaped)) << "not shaped once the compositor stopped";
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
            nothing_lost();
        }
        menu->close();
    });
}

// The edit window open over the panel (its own loop running) stays open and owned by the panel's
// new native window.
TEST(QtCompositorChange, AnOpenEditWindowStaysOpenOverThePanel) {
    QtToolkit& tk = toolkit();
    Compositor compositor;
    ASSERT_TRUE(compositor.stop());
    RecordingHandler handler;
    bool checked = false;
    run_main(handler, 1, [&] {
        tk.post([&] {  // inside the edit window's loop
            QWidget* edit = nullptr;
            QWidget* panel = window_of_widget(WindowId::main);
            const auto stays_open = [&] {
                EXPECT_TRUE(edit->isVisible());
                EXPECT_EQ(edit->windowHandle()->transientParent(), panel->windowHandle());
                EXPECT_TRUE(panel->isVisible());
            };
            if (settles([&] {
                    edit = window_of_widget(WindowId::edit);
                    return edit != nullptr && QTest::qWaitForWindowExposed(edit);
                })) {
                EXPECT_TRUE(compositor.start());
                EXPECT_TRUE(settles([&] { return server_depth(panel) == 32; }));
                stays_open();
                EXPECT_TRUE(compositor.stop());
                EXPECT_TRUE(settles([&] { return server_depth(panel) == 24; }));
                stays_open();
                checked = true;
            }
            tk.destroy_window(WindowId::edit);
        });
        tk.open_modal(WindowId::edit);
    });
    EXPECT_TRUE(checked) << "the edit window did not open";
}

}  // namespace
}  // namespace velunor::testing
