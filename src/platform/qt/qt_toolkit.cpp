#include "platform/qt/qt_toolkit.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "platform/forms.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/controls.h"
#include "platform/qt/first_frame.h"
#include "platform/qt/ico_image.h"
#include "platform/qt/keyboard.h"
#include "platform/qt/toolkit_impl.h"

namespace velunor {

namespace {

using qt::to_display_text;
using qt::to_qcolor;
using qt::to_qstring;

constexpr size_t kMain = 0;
constexpr size_t kEdit = 1;

size_t index_of(WindowId id) {
    return id == WindowId::main ? kMain : kEdit;
}

// Esc closes a message box as Cancel. A box with OK alone would otherwise take OK as its Esc
// button and answer OK.
class EscapeCancels final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
            if (auto* box = qobject_cast<QDialog*>(watched)) {
                box->reject();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

QtToolkit::Impl::Impl(int& argc, char** argv) {
    app = std::make_unique<QApplication>(argc, argv);
    qt::install_tab_accessibility();
    QApplication::setQuitOnLastWindowClosed(false);
    router = std::make_unique<qt::TaskRouter>();
    presses = std::make_unique<qt::PressWatch>([this](ControlId id, MouseButton button) {
        report([&](EventHandler& h) { h.on_mouse_press(id, button); });
    });
    if (signal_wake.read_fd() >= 0) {
        signal_notifier =
            std::make_unique<QSocketNotifier>(signal_wake.read_fd(), QSocketNotifier::Read);
        QObject::connect(signal_notifier.get(), &QSocketNotifier::activated, router.get(), [this] {
            if (signal_wake.drain()) {
                lifecycle.request_end();
            }
        });
    }
    screen_watch = std::make_unique<qt::ScreenWatch>(router.get(), [this] {
        if (window(WindowId::main) != nullptr) {
            report([](EventHandler& h) { h.on_screen_changed(); });
        }
    });
    // Asked now, answered when the main window is made.
    compositor = std::make_unique<qt::CompositorWatch>(
        [this](bool running) { shapes.set_composited(running); });
    // The desktop session is ending: the lists are saved as on every other way out.
    QObject::connect(app.get(), &QGuiApplication::commitDataRequest, router.get(), [this] {
        lifecycle.request_end();
        if (lifecycle.nesting() == 0) {
            lifecycle.run_deferred();
        }
    });
}

QtToolkit::Impl::~Impl() {
    router->close();
    signal_wake.restore();
    signal_notifier.reset();
    screen_watch.reset();
    compositor.reset();
    tray.remove();
    shapes.clear();
    delete windows[kEdit];
    delete windows[kMain];
    controls = {};
    menus.clear();
    presses.reset();
    router.reset();
    app.reset();
}

void QtToolkit::Impl::build(WindowId id) {
    QWidget* w = qt::build_window(id, *this, controls);
    windows[index_of(id)] = w;
    qt::mark_window_role(w, form::window(id).role);
    qt::wire_keyboard(
        id, w, controls,
        {.context_key =
             [this](ControlId control) {
                 report([control](EventHandler& h) { h.on_context_key(control); });
             },
         .page_key =
             [this](PageStep step) { report([step](EventHandler& h) { h.on_page_key(step); }); }});
    for (const ControlForm& form : form::kControls) {
        if (window_of(form.id) != id) {
            continue;
        }
        QWidget* control = widget(form.id);
        presses->watch(control);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
            presses->watch(area->viewport());
        }
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            QObject::connect(button, &QAbstractButton::clicked, router.get(), [this, id = form.id] {
                report([id](EventHandler& h) { h.on_button_click(id); });
            });
        }
    }
}

void QtToolkit::Impl::forget_controls(WindowId id) {
    for (size_t i = 0; i < controls.size(); ++i) {
        if (window_of(static_cast<ControlId>(i)) == id) {
            controls[i].reset();
        }
    }
}

void QtToolkit::Impl::tear_down(WindowId id) {
    QWidget* w = window(id);
    if (id == WindowId::main) {
        tray.remove();
        menus.close_all();
    }
    shapes.forget(id);
    forget_controls(id);
    windows[index_of(id)] = nullptr;
    w->hide();
    delete w;
    if (id == WindowId::edit && edit_loop != nullptr) {
        edit_loop->quit();
    }
    if (id == WindowId::main && in_main_loop) {
        QCoreApplication::exit(0);
    }
}

void QtToolkit::Impl::close_popups() {
    menus.close_all();
    // Copied: closing a popup ends its loop only once control returns to it.
    const auto open = popups;
    for (const auto& popup : open) {
        if (auto* dialog = qobject_cast<QDialog*>(popup.data())) {
            dialog->reject();
        } else if (popup != nullptr) {
            popup->close();
        }
    }
}

template <typename Run>
auto QtToolkit::Impl::run_popup(QWidget* popup, Run run) {
    popups.emplace_back(popup);
    lifecycle.enter_message_box();
    auto result = run();
    popups.pop_back();
    lifecycle.leave_message_box();
    return result;
}

// ---------------------------------------------------------------------------------------------

QtToolkit::QtToolkit(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {}

QtToolkit::~QtToolkit() = default;

int QtToolkit::run_main_window() {
    Impl& d = *impl_;
    if (d.windows[kMain] != nullptr) {
        return 0;
    }
    d.lifecycle.reset();
    d.fontconfig.wait();
    // The window's design (shaped or translucent) is chosen as it is made.
    d.shapes.set_composited(d.compositor->running());
    d.build(WindowId::main);
    d.menus.build();
    // A chosen entry comes as its action's trigger, whether the menu was popped up here or a
    // D-Bus tray host showed the tray menu itself; its command runs after the menu has closed.
    for (const MenuId id : {MenuId::菜单_列表选项, MenuId::菜单_当前目标, MenuId::菜单_托盘}) {
        QObject::connect(d.menus.menu(id), &QMenu::triggered, d.router.get(),
                         [&d](QAction* action) {
                             d.queue([&d, entry = qt::Menus::entry_of(*action)] {
                                 d.report([entry](EventHandler& h) { h.on_menu_entry(entry); });
                             });
                         });
    }
    d.signal_wake.install();
    if (d.handler != nullptr) {
        d.handler->on_window_created(WindowId::main);
    }
    if (QWidget* main = d.windows[kMain];
        main != nullptr && !d.lifecycle.destroy_pending(WindowId::main)) {
        d.shapes.update_now(WindowId::main);
        main->show();
        // A compositor that starts or stops from now on is followed; the watch is set up once
        // the window is on the screen.
        constexpr std::chrono::seconds kWatchLimit(2);
        qt::run_after_first_frame(
            main, [&d] { d.compositor->watch(); }, kWatchLimit);
    }
    if (d.windows[kMain] != nullptr) {
        d.in_main_loop = true;
        QApplication::exec();
        d.in_main_loop = false;
    }
    // The loop was ended from outside (the session manager, for one): the window goes the same
    // way as on every other way out.
    if (d.windows[kMain] != nullptr) {
        d.lifecycle.end_now();
    }
    d.signal_wake.restore();
    d.menus.clear();
    return 0;
}

void QtToolkit::set_event_handler(EventHandler* handler) {
    impl_->handler = handler;
}

void QtToolkit::set_caption(WindowId window, const std::string& caption) {
    if (QWidget* w = impl_->window(window)) {
        w->setWindowTitle(to_qstring(caption));
    }
}

void QtToolkit::set_window_geometry(WindowId window, const Rect& rect) {
    QWidget* w = impl_->window(window);
    if (w == nullptr) {
        return;
    }
    const QRect target = qt::to_qrect(rect);
    const bool resized = w->size() != target.size();
    w->setFixedSize(target.size());  // the size the program gives (form_builder)
    w->setGeometry(target);
    if (resized) {
        impl_->shapes.invalidate_all(window);
    }
}

Rect QtToolkit::window_geometry(WindowId window) const {
    return qt::geometry_of(impl_->window(window));
}

void QtToolkit::set_window_background(WindowId window, Rgb colour) {
    if (QWidget* w = impl_->window(window)) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, to_qcolor(colour));
        w->setPalette(palette);
        impl_->shapes.invalidate_all(window);
    }
}

void QtToolkit::open_modal(WindowId window) {
    Impl& d = *impl_;
    if (window != WindowId::edit || d.windows[kEdit] != nullptr || d.lifecycle.shutting_down()) {
        return;
    }
    d.build(WindowId::edit);
    QWidget* w = d.windows[kEdit];
    w->setGeometry(qt::to_qrect(form::centred(WindowId::edit, primary_screen_geometry())));
    // Modal to the main window alone: the tray icon keeps working, so that "exit" from its menu
    // can end the program while the edit window is open.
    // A dialog of the panel's, transient for it as taskbars and window managers know it: it
    // gets no taskbar entry of its own.
    w->setParent(d.windows[kMain], (w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    w->setWindowModality(Qt::WindowModal);

    QEventLoop loop;
    d.lifecycle.enter_edit_loop();
    d.edit_loop = &loop;
    if (d.handler != nullptr) {
        d.handler->on_window_created(WindowId::edit);
    }
    if (d.windows[kEdit] != nullptr) {
        if (!d.lifecycle.destroy_pending(WindowId::edit)) {
            w->show();
            w->activateWindow();
        }
        loop.exec();
    }
    // The loop can also end because the whole application was told to quit.
    d.lifecycle.destroy_now(WindowId::edit);
    d.edit_loop = nullptr;
    d.lifecycle.leave_edit_loop();
}

void QtToolkit::activate_window(WindowId window) {
    if (QWidget* w = impl_->window(window)) {
        w->raise();
        w->activateWindow();
    }
}

void QtToolkit::destroy_window(WindowId window) {
    impl_->lifecycle.request_destroy(window);
}

void QtToolkit::apply_window_transparency(WindowId window, const Transparency& transparency) {
    if (QWidget* w = impl_->window(window)) {
        impl_->shapes.apply(window, w, transparency, impl_->controls);
    }
}

int QtToolkit::primary_screen_width() const {
    return primary_screen_geometry().width;
}

int QtToolkit::primary_screen_height() const {
    return primary_screen_geometry().height;
}

Rect QtToolkit::primary_screen_geometry() const {
    return qt::from_qrect(qt::primary_screen_rect());
}

Point QtToolkit::pointer_position() const {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

bool QtToolkit::message_box(const std::string& text, const std::string& caption,
                            MessageButtons buttons) {
    Impl& d = *impl_;
    if (d.lifecycle.destroy_pending(WindowId::main) || d.lifecycle.end_requested()) {
        return false;  // the program is ending: nobody is asked anything more
    }
    QMessageBox box;
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowTitle(to_qstring(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(to_display_text(text));
    box.setIcon(QMessageBox::NoIcon);
    // The buttons say what they say on a Chinese desktop. Enter takes the default, OK; Esc
    // takes Cancel where there is one, and answers Cancel where there is none (below).
    QPushButton* ok = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    if (buttons == MessageButtons::ok_cancel) {
        box.setEscapeButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    }
    // Only the OK button itself counts as OK: Esc and closing the box are Cancel.
    EscapeCancels escape_cancels(&box);
    box.installEventFilter(&escape_cancels);
    bool ok_chosen = false;
    QObject::connect(ok, &QAbstractButton::clicked, &box, [&ok_chosen] { ok_chosen = true; });
    d.run_popup(&box, [&box] { return box.exec(); });
    return ok_chosen;
}

void QtToolkit::set_menu_entry_visible(MenuEntryId entry, bool visible) {
    impl_->menus.set_entry_visible(entry, visible);
}

void QtToolkit::popup_menu(MenuId menu, Point at, MenuOpening opening) {
    Impl& d = *impl_;
    QMenu* shown = d.menus.menu(menu);
    if (shown == nullptr || d.lifecycle.shutting_down()) {
        return;
    }
    // Shown without a loop of its own, so that the caller (a D-Bus tray host's call among them)
    // is answered at once. One menu at a time: a second request while a menu is open (a second
    // right click on the tray icon) takes its place.
    d.menus.close_all();
    shown->popup(QPoint(at.x, at.y));
    if (opening == MenuOpening::keyboard) {
        for (QAction* action : shown->actions()) {
            if (action->isVisible() && action->isEnabled()) {
                shown->setActiveAction(action);
                break;
            }
        }
    }
}

void QtToolkit::set_program_icon(std::span<const unsigned char> ico_file) {
    const QImage image = qt::read_ico(ico_file);
    if (!image.isNull()) {
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
}

void QtToolkit::create_tray_icon(std::span<const unsigned char> ico_file, const std::string& tip) {
    Impl& d = *impl_;
    d.tray.create(
        d.window(WindowId::main), ico_file, tip, d.menus.menu(MenuId::菜单_托盘), d.router.get(),
        {.activated =
             [&d](TrayEvent event) {
                 // After the activation has been answered: a D-Bus host waits for the answer
                 // to its call, and what the event opens may run a loop of its own.
                 d.queue([&d, event] {
                     d.report([event](EventHandler& h) { h.on_tray_event(event); });
                 });
             },
         .shown =
             [&d](bool shown) { d.report([shown](EventHandler& h) { h.on_tray_shown(shown); }); }});
}

void QtToolkit::post(std::function<void()> task) {
    impl_->router->post(std::move(task));
}

void QtToolkit::process_pending_events() {
    Impl& d = *impl_;
    d.lifecycle.enter_nested();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    d.lifecycle.leave_nested();
}

}  // namespace velunor
