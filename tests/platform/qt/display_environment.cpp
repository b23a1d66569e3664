/*
 * Supports the Qt toolkit tests. A googletest global environment starts a private X display when
 * DISPLAY is empty, and one lazily created QtToolkit is shared by every test. RecordingHandler
 * logs each event as text before running an optional hook. run_main puts the main window into the
 * program's state, posts the test body and guards the run with a watchdog. The xcb helpers read
 * back from the X server what a window really looks like: its shapes, its depth and the named
 * clock windows. toolkit() must first be called after SetUp has set up the display, and TearDown
 * destroys the toolkit before stopping that display.
 */
#include "display_environment.h"

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/qt/form_builder.h"
#include "private_display.h"

// The private display's options (scripts/private-display): a test program may ask for a window
// manager.
#ifndef VELUNOR_TEST_DISPLAY_OPTIONS
#define VELUNOR_TEST_DISPLAY_OPTIONS
#endif

namespace velunor::testing {

namespace {

// Starts a private display (scripts/private-display: Xvfb alone, at a free number) when the
// tests have no display. The display ends with the test process even when the test crashes.
class DisplayEnvironment final : public ::testing::Environment {
  public:
    // An existing non-empty DISPLAY is used as it is, and display_ then keeps its default value.
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");  // NOLINT(concurrency-mt-unsafe)
        if (display != nullptr && *display != '\0') {
            return;
        }
        display_ = harness::start_private_display({VELUNOR_TEST_DISPLAY_OPTIONS});
        // A launcher value of zero or less counts as a failed start, and the failure is reported
        // from the environment's set-up.
        ASSERT_GT(display_.launcher, 0) << "Xvfb did not start";
    }

    void TearDown() override {
        // The toolkit is destroyed first so that it ends while the display it was created on still
        // exists.
        shared.reset();
        harness::stop_private_display(display_);
    }

    // Holds the single toolkit that toolkit() creates, kept here so that TearDown can end it in
    // the right order.
    static std::unique_ptr<QtToolkit> shared;

  private:
    harness::PrivateDisplay display_;
};

std::unique_ptr<QtToolkit> DisplayEnvironment::shared;

// The environment is registered during static initialisation, before main runs the tests, and
// googletest takes ownership of it. The pointer is kept only so the call has somewhere to go.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new DisplayEnvironment);

// These live for the whole process because the toolkit is given references to them. The argv array
// ends with nullptr, as argv conventionally does.
int g_argc = 1;
char g_program[] = "qt_toolkit_tests";
char* g_argv[] = {g_program, nullptr};

// Thirty seconds, after which a run that has not ended is failed and its main window is destroyed.
constexpr int kWatchdogMilliseconds = 30000;

}  // namespace

// Creates the toolkit on first call and returns the same one afterwards. If a call comes after
// TearDown has reset it, a new toolkit is created.
QtToolkit& toolkit() {
    if (DisplayEnvironment::shared == nullptr) {
        DisplayEnvironment::shared = std::make_unique<QtToolkit>(g_argc, g_argv);
    }
    return *DisplayEnvironment::shared;
}

// Every window other than main is named "edit".
std::string name(WindowId window) {
    return window == WindowId::main ? "main" : "edit";
}

// A control is named by its numeric enum value, because the control names are not turned into
// text.
std::string name(ControlId control) {
    return std::to_string(static_cast<int>(control));
}

// The log line is written before the hook runs, so a hook that reads the log already sees its own
// event. The other handlers follow the same order.
void RecordingHandler::on_window_created(WindowId window) {
    log.push_back("created " + name(window));
    if (created) {
        created(window);
    }
}

void RecordingHandler::on_window_destroying(WindowId window) {
    log.push_back("destroying " + name(window));
    if (destroying) {
        destroying(window);
    }
}

void RecordingHandler::on_tray_event(TrayEvent event) {
    log.push_back("tray " + std::to_string(static_cast<int>(event)));
    if (tray) {
        tray(event);
    }
}

void RecordingHandler::on_mouse_press(ControlId control, MouseButton button) {
    log.push_back("press " + name(control) + (button == MouseButton::left ? " left" : " right"));
    if (pressed) {
        pressed(control, button);
    }
}

void RecordingHandler::on_button_click(ControlId control) {
    log.push_back("click " + name(control));
    if (clicked) {
        clicked(control);
    }
}

void RecordingHandler::on_menu_entry(MenuEntryId entry) {
    log.push_back("menu " + std::to_string(static_cast<int>(entry)));
    if (menu_entry) {
        menu_entry(entry);
    }
}

void set_up_like_the_program(Toolkit& tk, int items) {
    tk.set_caption(WindowId::main, "Velunorv0.7");
    tk.set_window_background(WindowId::main, kColourKey);
    tk.set_background(ControlId::列表框_记录, kColourKey);
    const Rect form = tk.window_geometry(WindowId::main);
    // Moves the window to the top-right corner: a 1920-wide screen and a 300-wide form give a left
    // edge of 1620.
    tk.set_window_geometry(WindowId::main, {tk.primary_screen_geometry().width - form.width, 0,
                                            form.width, form.height});
    tk.set_text(ControlId::透明标签_差大值, "");
    tk.set_visible(ControlId::透明标签_停止, false);
    tk.set_text_colour(ControlId::标签_当前目标, kWhite);
    tk.set_text_colour(ControlId::标签_完成记录, kBlack);
    tk.set_gradient(ControlId::标签_完成记录, kGrey, kGrey, kGrey);
    tk.apply_window_transparency(WindowId::main, {.alpha = 150,
                                                  .use_alpha = true,
                                                  .key = kColourKey,
                                                  .use_key = true,
                                                  .click_through = false});
    tk.list_clear();
    for (int k = 1; k <= items; ++k) {
        tk.list_add("项目" + std::to_string(k), k);
    }
    const Rect time = tk.geometry(ControlId::透明标签_time);
    const Rect window = tk.window_geometry(WindowId::main);
    // The list first gets height 0 and sits just under the clock label; it is sized once its entry
    // count is known.
    tk.set_geometry(ControlId::列表框_记录, {0, time.height, window.width, 0});
    int list_height = 0;
    if (items == 0) {
        tk.set_visible(ControlId::列表框_记录, false);
    } else {
        tk.set_visible(ControlId::列表框_记录, true);
        // Three entries give 35 × 3 + 25 = 130, and ten or more entries give 325.
        list_height = items >= 10 ? 325 : 35 * items + 25;
        tk.set_geometry(ControlId::列表框_记录, {0, time.height, window.width, list_height});
    }
    // The window's height is the clock label's height plus the list's, so with no entries the
    // window is only as tall as the label.
    tk.set_window_geometry(WindowId::main,
                           {window.left, window.top, window.width, time.height + list_height});
    tk.set_text(ControlId::透明标签_time, "12:34:56");
    tk.set_text(ControlId::透明标签_日期, "2024年5月1日 星期三");
}

// Replaces the handler's created hook for the length of the run and puts the caller's hook back
// before returning.
int run_main(RecordingHandler& handler, int items, const std::function<void()>& body,
             Ending ending) {
    QtToolkit& tk = toolkit();
    auto created = handler.created;
    // Captures locals by reference. This holds because run_main_window blocks until the run ends,
    // so none of them goes out of scope while the hook can still run.
    handler.created = [&](WindowId window) {
        if (window == WindowId::main) {
            set_up_like_the_program(tk, items);
            // The body is posted rather than called, so it runs from the loop after the creation
            // handling has returned.
            tk.post([&] {
                body();
                // With Ending::by_itself the body must arrange for the run to end, otherwise the
                // watchdog ends it and fails the test.
                if (ending == Ending::after_body) {
                    tk.destroy_window(WindowId::main);
                }
            });
        }
        if (created) {
            created(window);
        }
    };
    // The watchdog is a local, so it is destroyed when run_main returns and cannot fire during a
    // later run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&tk] {
        ADD_FAILURE() << "the run hung; ending it";
        tk.destroy_window(WindowId::main);
    });
    watchdog.start(kWatchdogMilliseconds);
    tk.set_event_handler(&handler);
    const int status = tk.run_main_window();
    // The handler is unset before returning because it may be a local of the caller.
    tk.set_event_handler(nullptr);
    handler.created = created;
    return status;
}

// Returns the first widget whose control property matches the id. Plain QWidget instances are
// skipped, so a container carrying the same id is not returned in place of the control.
QWidget* widget_of(ControlId control) {
    for (QWidget* w : QApplication::allWidgets()) {
        const QVariant id = w->property(qt::kControlProperty);
        if (id.isValid() && id.toInt() == static_cast<int>(control) &&
            w->metaObject()->className() != QStringLiteral("QWidget")) {
            return w;
        }
    }
    return nullptr;
}

// Finds a window through a control known to lie in it: the clock label for main and the group box
// for the other window.
QWidget* window_of_widget(WindowId window) {
    QWidget* control =
        widget_of(window == WindowId::main ? ControlId::透明标签_time : ControlId::分组框_增改);
    return control == nullptr ? nullptr : control->window();
}

bool wait_until(const std::function<bool()>& condition, int milliseconds) {
    return QTest::qWaitFor(condition, milliseconds);
}

QImage render_unmasked(QWidget* window) {
    // A control that something else shows on the screen (the clock, by windows of its own) has
    // its updates off; it is drawn here too, where it lies among the others.
    std::vector<QWidget*> not_updated;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        // Only a child whose parent still updates is switched on, which picks the top of each
        // switched-off branch. The list is kept so that exactly those children can be switched
        // back off afterwards.
        if (!child->updatesEnabled() && child->parentWidget()->updatesEnabled()) {
            not_updated.push_back(child);
            child->setUpdatesEnabled(true);
        }
    }
    QImage image(window->size(), QImage::Format_RGB32);
    // IgnoreMask draws the full rectangle even where a widget mask would hide pixels.
    window->render(&image, QPoint(), QRegion(window->rect()),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    for (QWidget* child : not_updated) {
        child->setUpdatesEnabled(false);
    }
    return image;
}

namespace {

// Returns the union of the server's rectangles for that shape kind, or an empty region if the
// request fails. The reply is released with free, as xcb requires.
QRegion server_rectangles(xcb_connection_t* connection, xcb_window_t id, xcb_shape_kind_t kind) {
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
        connection, xcb_shape_get_rectangles(connection, id, kind), nullptr);
    QRegion region;
    if (reply != nullptr) {
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
        const int count = xcb_shape_get_rectangles_rectangles_length(reply);
        for (int i = 0; i < count; ++i) {
            region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        }
        free(reply);  // NOLINT(cppcoreguidelines-no-malloc)
    }
    return region;
}

// A window's bounding shape, or empty when it has none.
QRegion bounding_shape(xcb_connection_t* connection, xcb_window_t id) {
    // Checks the extents first, so a window that has no bounding shape gives an empty region
    // rather than the rectangles the server reports for it.
    xcb_shape_query_extents_reply_t* extents =
        xcb_shape_query_extents_reply(connection, xcb_shape_query_extents(connection, id), nullptr);
    const bool shaped = extents != nullptr && extents->bounding_shaped != 0;
    free(extents);  // NOLINT(cppcoreguidelines-no-malloc)
    return shaped ? server_rectangles(connection, id, XCB_SHAPE_SK_BOUNDING) : QRegion();
}

// Returns nullptr when the application is not running on X11; the callers then return an empty
// region, an empty list or 0.
xcb_connection_t* x_connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->connection();
}

}  // namespace

QRegion server_shape(QWidget* window) {
    xcb_connection_t* connection = x_connection();
    if (connection == nullptr || window->windowHandle() == nullptr) {
        return {};
    }
    return bounding_shape(connection, static_cast<xcb_window_t>(window->windowHandle()->winId()));
}

// Unlike server_shape, this does not first check whether an input shape is set; it returns
// whatever rectangles the server reports for the input kind.
QRegion server_input_shape(QWidget* window) {
    xcb_connection_t* connection = x_connection();
    if (connection == nullptr || window->windowHandle() == nullptr) {
        return {};
    }
    return server_rectangles(connection, static_cast<xcb_window_t>(window->windowHandle()->winId()),
                             XCB_SHAPE_SK_INPUT);
}

int server_depth(QWidget* window) {
    xcb_connection_t* connection = x_connection();
    if (connection == nullptr || window->windowHandle() == nullptr) {
        return 0;
    }
    const auto id = static_cast<xcb_window_t>(window->windowHandle()->winId());
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    // The result is 0 when the reply fails, the same value as for a missing connection or native
    // window.
    const int depth = reply == nullptr ? 0 : reply->depth;
    free(reply);  // NOLINT(cppcoreguidelines-no-malloc)
    return depth;
}

std::vector<ClockWindow> clock_windows(const std::string& name) {
    std::vector<ClockWindow> found;
    xcb_connection_t* connection = x_connection();
    if (connection == nullptr) {
        return found;
    }
    // Only the first screen's root is searched, and only its direct children are examined.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree == nullptr) {
        return found;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i) {  // bottom to top
        const xcb_window_t child = children[i];
        xcb_get_property_reply_t* named = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, child, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
            nullptr);
        const bool ours =
            named != nullptr &&
            std::string(static_cast<const char*>(xcb_get_property_value(named)),
                        static_cast<size_t>(xcb_get_property_value_length(named))) == name;
        free(named);  // NOLINT(cppcoreguidelines-no-malloc)
        if (!ours) {
            continue;
        }
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, child), nullptr);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, child), nullptr);
        // A window is skipped if either reply fails. Its stacking value is its index among all of
        // the root's children, so windows with other names also count towards that place.
        if (attributes != nullptr && geometry != nullptr) {
            found.push_back({child,
                             QRect(geometry->x, geometry->y, geometry->width, geometry->height),
                             attributes->map_state == XCB_MAP_STATE_VIEWABLE,
                             bounding_shape(connection, child), i});
        }
        free(attributes);  // NOLINT(cppcoreguidelines-no-malloc)
        free(geometry);    // NOLINT(cppcoreguidelines-no-malloc)
    }
    free(tree);  // NOLINT(cppcoreguidelines-no-malloc)
    return found;
}

// Clock window shapes are in their own coordinates and are moved into the window's coordinates. A
// clock at (1700, 10) over a window whose origin is (1620, 0) is shifted by (80, 10). Only
// viewable clock windows are added, and the backdrop is not included because it goes by a
// different name.
QRegion shown_shape(QWidget* window) {
    QRegion shown = server_shape(window);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    for (const ClockWindow& clock : clock_windows()) {
        if (clock.viewable) {
            shown += clock.shape.translated(clock.geometry.topLeft() - origin);
        }
    }
    return shown;
}

}  // namespace velunor::testing
