// The contract's driver for the Qt toolkit, on the display the Qt tests start (Xvfb): the row
// runs on a thread of its own and hands its work to the window thread; the user acts through
// QTest's mouse and key events, xrandr changes the screen, and the screen reader's view is
// Qt's accessibility interfaces.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "contract_fixture.h"
#include "display_environment.h"
#include "platform/forms.h"
#include "platform/qt/form_builder.h"

namespace velunor::testing {
namespace {

// SpinBox and ComboBox both count as Role::date, and every role not listed maps to Role::other, so
// a row sees only the roles the contract names.
Role role_of(QAccessible::Role role) {
    switch (role) {
        case QAccessible::StaticText:
            return Role::static_text;
        case QAccessible::PageTab:
            return Role::page_tab;
        case QAccessible::List:
            return Role::list;
        case QAccessible::EditableText:
            return Role::editable_text;
        case QAccessible::SpinBox:
        case QAccessible::ComboBox:
            return Role::date;
        case QAccessible::Button:
            return Role::push_button;
        case QAccessible::Grouping:
            return Role::grouping;
        case QAccessible::Window:
            return Role::frame;
        case QAccessible::Dialog:
            return Role::dialog;
        default:
            return Role::other;
    }
}

// The buttons of a box, left to right.
std::vector<QAbstractButton*> buttons_of(QMessageBox* box) {
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : box->buttons()) {
        buttons.push_back(b);
    }
    // Ordered by the x of each button's top-left corner on screen, so the list follows what a user
    // sees whatever order buttons() returns.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    return buttons;
}

// Widget work goes through ui() onto the window thread; tk_ names the same toolkit instance the
// LoopDriver base is given.
class QtDriver final : public LoopDriver {
  public:
    QtDriver() : LoopDriver(testing::toolkit()) {}

    std::string backend() const override { return "qt"; }

    // Xvfb shows every row; alpha is the opacity asked of the X server (Xvfb blends nothing).
    std::optional<std::string> lacks(Lack /*what*/) const override { return std::nullopt; }

    // Reads the shown box's text, caption, buttons, owner and modality before acting, since the
    // action closes it; owned means the box has a parent widget, and blocks_main means it is
    // application modal.
    BoxSeen answer_box(BoxAction action, const std::function<void()>& opens) override {
        BoxSeen box;
        answer<QMessageBox>(opens, [&](QMessageBox* shown) {
            box.shown = true;
            box.text = shown->text().toStdString();
            box.caption = shown->windowTitle().toStdString();
            const std::vector<QAbstractButton*> buttons = buttons_of(shown);
            for (QAbstractButton* b : buttons) {
                box.buttons.push_back(b->text().toStdString());
            }
            box.owned = shown->parentWidget() != nullptr;
            box.blocks_main = shown->windowModality() == Qt::ApplicationModal;
            // Clicks every button whose text equals the given one; if none does, nothing is
            // clicked, the box stays open and the call under `opens` does not return.
            const auto button = [&](const QString& text) {
                for (QAbstractButton* b : buttons) {
                    if (b->text() == text) {
                        b->click();
                    }
                }
            };
            switch (action) {
                case BoxAction::ok_button:
                    button(QStringLiteral("确定"));
                    break;
                case BoxAction::cancel_button:
                    button(QStringLiteral("取消"));
                    break;
                case BoxAction::enter:
                    // Return and Escape go to the box as key events, so the box's own default and
                    // escape handling decide the result.
                    QTest::keyClick(shown, Qt::Key_Return);
                    break;
                case BoxAction::escape:
                    QTest::keyClick(shown, Qt::Key_Escape);
                    break;
                case BoxAction::close:
                    shown->close();
                    break;
            }
        });
        return box;
    }

    // Rows are the texts of the visible actions in order; the action clicked is the one whose text
    // equals the form text for `entry`. With no entry, or no matching action, the menu is closed
    // instead.
    MenuSeen answer_menu(std::optional<MenuEntryId> entry,
                         const std::function<void()>& opens) override {
        MenuSeen menu;
        answer<QMenu>(opens, [&](QMenu* shown) {
            menu.shown = true;
            menu.at = {shown->pos().x(), shown->pos().y()};
            // Read before any click, so it is the highlight the menu opened with.
            if (const QAction* active = shown->activeAction()) {
                menu.active = active->text().toStdString();
            }
            QAction* chosen = nullptr;
            for (QAction* action : shown->actions()) {
                if (!action->isVisible()) {
                    continue;
                }
                menu.rows.push_back(action->text().toStdString());
                for (const MenuEntryForm& row : form::kMenuEntries) {
                    if (entry == row.entry && action->text() == QString::fromUtf8(row.text)) {
                        chosen = action;
                    }
                }
            }
            if (chosen != nullptr) {
                // The click lands at the centre of the action's rectangle in the menu's own
                // coordinates.
                QTest::mouseClick(shown, Qt::LeftButton, {},
                                  shown->actionGeometry(chosen).center());
            } else {
                shown->close();
            }
        });
        return menu;
    }

    // The window is activated and waited on first so the widget becomes QApplication's focus
    // widget now; the wait's result is ignored, and an unknown control does nothing.
    void focus(ControlId control) override {
        ui([&] {
            QWidget* w = widget_of(control);
            if (w != nullptr) {
                w->activateWindow();
                (void)QTest::qWaitForWindowActive(w->window());
                w->setFocus(Qt::TabFocusReason);
            }
        });
    }

    std::optional<ControlId> focused() override {
        std::optional<ControlId> id;
        ui([&] {
            // Walks up from the focus widget to the first ancestor carrying the control property,
            // so focus inside a composite control reports that control; no focus, or no tagged
            // ancestor, gives nullopt.
            for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
                if (const QVariant v = w->property(qt::kControlProperty); v.isValid()) {
                    id = static_cast<ControlId>(v.toInt());
                    return;
                }
            }
        });
        return id;
    }

    void type(const std::string& text) override {
        ui([&] {
            QWidget* target = QApplication::focusWidget();
            // A failed ASSERT returns only from this lambda, so nothing is typed and the test is
            // marked failed.
            ASSERT_NE(target, nullptr) << "nothing has the keyboard";
            // Iterates UTF-16 units: an ASCII unit becomes a real key click, anything else a key
            // event carrying only the text, and a character beyond the basic plane goes as two
            // such events.
            for (const QChar c : QString::fromStdString(text)) {
                if (c.unicode() < 0x80) {
                    QTest::keyClick(target, c.toLatin1());
                } else {  // a character no key of the test's keyboard stands for
                    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c),
                                        Qt::NoModifier);
                }
            }
        });
    }

    void press(Key key) override {
        struct Stroke {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        // Shift+Tab is sent as Key_Backtab with Shift, the form Qt itself reports it in; the
        // fallback covers a value outside the enumerators.
        const Stroke stroke = [key]() -> Stroke {
            switch (key) {
                case Key::tab:
                    return {Qt::Key_Tab, Qt::NoModifier};
                case Key::shift_tab:
                    return {Qt::Key_Backtab, Qt::ShiftModifier};
                case Key::enter:
                    return {Qt::Key_Return, Qt::NoModifier};
                case Key::escape:
                    return {Qt::Key_Escape, Qt::NoModifier};
                case Key::down:
                    return {Qt::Key_Down, Qt::NoModifier};
                case Key::up:
                    return {Qt::Key_Up, Qt::NoModifier};
                case Key::left:
                    return {Qt::Key_Left, Qt::NoModifier};
                case Key::right:
                    return {Qt::Key_Right, Qt::NoModifier};
                case Key::ctrl_tab:
                    return {Qt::Key_Tab, Qt::ControlModifier};
                case Key::ctrl_shift_tab:
                    return {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier};
                case Key::ctrl_page_down:
                    return {Qt::Key_PageDown, Qt::ControlModifier};
                case Key::ctrl_page_up:
                    return {Qt::Key_PageUp, Qt::ControlModifier};
                case Key::menu:
                    return {Qt::Key_Menu, Qt::NoModifier};
                case Key::shift_f10:
                    return {Qt::Key_F10, Qt::ShiftModifier};
            }
            return {Qt::Key_unknown, Qt::NoModifier};
        }();
        ui([&] {
            QWidget* target = QApplication::focusWidget();
            // With no focus widget the active window takes the key, so keys still reach a window
            // that has no focusable child.
            if (target == nullptr) {
                target = QApplication::activeWindow();
            }
            ASSERT_NE(target, nullptr) << "nothing has the keyboard";
            QTest::keyClick(target, stroke.key, stroke.modifiers);
        });
    }

    // Waits until the button's window is exposed, then presses and releases the left button at its
    // centre; a missing control fails the assert and clicks nothing.
    void click(ControlId button) override {
        ui([&] {
            QWidget* w = widget_of(button);
            ASSERT_NE(w, nullptr);
            (void)QTest::qWaitForWindowExposed(w->window());
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        });
    }

    void click_entry(int32_t index) override {
        ui([&] {
            auto* list = qobject_cast<QAbstractItemView*>(widget_of(ControlId::列表框_记录));
            ASSERT_NE(list, nullptr);
            (void)QTest::qWaitForWindowExposed(list->window());
            list->window()->activateWindow();
            // Row `index` in column 0 gives the rectangle, in viewport coordinates, that the click
            // is aimed at.
            const QRect entry = list->visualRect(list->model()->index(index, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry.center());
        });
    }

    AccessibleInfo accessible(ControlId control) override {
        return accessible_of([&] { return widget_of(control); });
    }

    AccessibleInfo accessible(WindowId window) override {
        return accessible_of([&] { return window_of_widget(window); });
    }

    // The widget is looked up inside ui() so it is found on the window thread; with no accessible
    // interface the info keeps its defaults.
    AccessibleInfo accessible_of(const std::function<QWidget*()>& widget) {
        AccessibleInfo info;
        ui([&] {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget());
            if (a != nullptr) {
                info.name = a->text(QAccessible::Name).toStdString();
                info.role = role_of(a->role());
            }
        });
        return info;
    }

    Rect work_area() override {
        QRect area;
        // availableGeometry leaves out the parts of the primary screen reserved by panels.
        ui([&] { area = QGuiApplication::primaryScreen()->availableGeometry(); });
        return {area.x(), area.y(), area.width(), area.height()};
    }

    void change_screen(int width, int height) override {
        // The mode is made once, with the timings the screen-change script uses for 1280 × 1024;
        // other sizes are modes Xvfb starts with.
        const std::string mode = std::to_string(width) + "x" + std::to_string(height);
        if (mode == "1280x1024") {
            (void)std::system(  // NOLINT(concurrency-mt-unsafe,cert-env33-c)
                "xrandr --newmode 1280x1024 108.00 1280 1328 1440 1688 1024 1025 1028 1066 "
                "+hsync +vsync 2>/dev/null; xrandr --addmode screen 1280x1024 2>/dev/null");
        }
        // Run after the optional mode setup so the 1280x1024 mode exists; a non-zero exit fails
        // the expectation but the poll still runs.
        const std::string command = "xrandr --output screen --mode " + mode;
        EXPECT_EQ(std::system(command.c_str()), 0);  // NOLINT(concurrency-mt-unsafe,cert-env33-c)
        // The new size reaches Qt after xrandr returns, so the toolkit is asked on the window
        // thread until it reports width × height or the poll gives up.
        EXPECT_TRUE(rows().poll([&] {
            Rect screen;
            ui([&] { screen = tk_.primary_screen_geometry(); });
            return screen.width == width && screen.height == height;
        }));
        ui([] {});
    }

    Rect placed(WindowId window) override {
        QRect r;
        ui([&] {
            if (QWidget* w = window_of_widget(window)) {
                r = w->frameGeometry();
            }
        });
        return {r.x(), r.y(), r.width(), r.height()};
    }

    bool pixel_shown(WindowId window, Point at) override {
        bool shown = false;
        ui([&] {
            QWidget* w = window_of_widget(window);
            ASSERT_NE(w, nullptr);
            (void)QTest::qWaitForWindowExposed(w);
            // Shaped, the window shows its shape and the clock's windows. Where a compositor runs,
            // it has no bounding shape and only its input shape leaves the key out.
            const QPoint p(at.x, at.y);
            shown = server_shape(w).isEmpty() ? server_input_shape(w).contains(p)
                                              : shown_shape(w).contains(p);
        });
        return shown;
    }

    int alpha(WindowId window) override {
        double opacity = 0.0;
        ui([&] {
            if (QWidget* w = window_of_widget(window)) {
                opacity = w->windowOpacity();
            }
        });
        // Opacity 0 to 1 scales to 0 to 255 with rounding: 0.5 gives 127.5, rounded to 128; a
        // window that is not found gives 0.
        return static_cast<int>(std::lround(opacity * 255));
    }

  private:
    void run_main_window() override { tk_.run_main_window(); }

    // True only once the window exists and Qt reports it exposed, which may wait up to
    // qWaitForWindowExposed's timeout.
    bool edit_window_shown() override {
        QWidget* window = window_of_widget(WindowId::edit);
        return window != nullptr && QTest::qWaitForWindowExposed(window);
    }

    // Runs `opens` on the window thread and, once a widget of type W is shown (a message box, a
    // popup menu), acts on it from the window thread; returns when `opens` has returned.
    template <typename W>
    void answer(const std::function<void()>& opens, const std::function<void(W*)>& act) {
        // `opens` runs on the window thread while this thread polls; `returned` becomes true when
        // it has returned.
        auto returned = rows().start(opens);
        bool acted = false;
        // Each round checks the active popup first and then the modal widget, so a menu is found
        // even over a modal box; the poll ends once `act` has run or `opens` returned without
        // showing a W.
        rows().poll([&] {
            ui([&] {
                QWidget* active = QApplication::activePopupWidget();
                if (active == nullptr) {
                    active = QApplication::activeModalWidget();
                }
                if (auto* shown = qobject_cast<W*>(active);
                    shown != nullptr && shown->isVisible()) {
                    act(shown);
                    acted = true;
                }
            });
            return acted || *returned;
        });
        // Acting closes the widget, which lets `opens` finish; if it never returns the expectation
        // fails here.
        EXPECT_TRUE(rows().poll([&] { return returned->load(); })) << "the call did not return";
        // One more round on the window thread before the caller goes on.
        ui([] {});
    }

    QtToolkit& tk_ = testing::toolkit();
};

}  // namespace

std::unique_ptr<ContractDriver> make_driver() {
    return std::make_unique<QtDriver>();
}

VELUNOR_CONTRACT_BACKEND("qt");

}  // namespace velunor::testing
