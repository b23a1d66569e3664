#include "platform/qt/keyboard.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <optional>

#include "platform/forms.h"
#include "platform/input_rules.h"
#include "platform/qt/controls.h"

namespace velunor::qt {

namespace {

QWidget* widget_of(const ControlAdapters& controls, ControlId id) {
    const auto& control = controls[static_cast<size_t>(id)];
    return control == nullptr ? nullptr : control->widget();
}

// The button the key presses now (platform/input_rules.h), clicked as the user would. `focus`
// is the control the key was pressed in.
void press_for(DialogKey key, std::optional<ControlId> focus, const ControlAdapters& controls) {
    const ControlState state{.shown =
                                 [&controls](ControlId id) {
                                     const QWidget* w = widget_of(controls, id);
                                     return w != nullptr && w->isVisible();
                                 },
                             .enabled =
                                 [&controls](ControlId id) {
                                     const QWidget* w = widget_of(controls, id);
                                     return w != nullptr && w->isEnabled();
                                 }};
    if (const std::optional<ControlId> button = button_for_key(key, focus, state)) {
        if (auto* b = qobject_cast<QAbstractButton*>(widget_of(controls, *button))) {
            b->click();
        }
    }
}

// Enter (or the keypad's) on a button of the edit window, handed to the input rules.
class ButtonEnter final : public QObject {
  public:
    ButtonEnter(QObject* parent, const ControlAdapters& controls)
        : QObject(parent), controls_(controls) {}

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    const ControlAdapters& controls_;
};

void wire_edit_window(QWidget* window, const ControlAdapters& controls) {
    QWidget* previous = nullptr;
    for (ControlId id : form::kEditTabOrder) {
        QWidget* next = widget_of(controls, id);
        if (previous != nullptr && next != nullptr) {
            QWidget::setTabOrder(previous, next);
        }
        previous = next;
    }
    // Enter in a one-line input; the note takes Enter as a new line, the buttons as a press.
    for (const ControlForm& form : form::kControls) {
        if (auto* edit = qobject_cast<QLineEdit*>(widget_of(controls, form.id));
            edit != nullptr && window_of(form.id) == WindowId::edit) {
            QObject::connect(edit, &QLineEdit::returnPressed, window, [&controls, id = form.id] {
                press_for(DialogKey::enter, id, controls);
            });
        }
    }
    // Enter on a focused button: a plain widget's push button takes only Space by itself.
    auto* enter_on_button = new ButtonEnter(window, controls);
    for (const ControlForm& form : form::kControls) {
        if (form.kind == ControlKind::button && window_of(form.id) == WindowId::edit) {
            if (QWidget* button = widget_of(controls, form.id)) {
                button->installEventFilter(enter_on_button);
            }
        }
    }
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window,
                     [&controls] { press_for(DialogKey::escape, std::nullopt, controls); });
}

bool ButtonEnter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<const QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return false;
    }
    press_for(DialogKey::enter, control_of(controls_, qobject_cast<QWidget*>(watched)), controls_);
    return true;
}

std::optional<PanelKey> panel_key_of(int key) {
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return PanelKey::tab;
        case Qt::Key_PageDown:
            return PanelKey::page_down;
        case Qt::Key_PageUp:
            return PanelKey::page_up;
        case Qt::Key_Left:
            return PanelKey::left;
        case Qt::Key_Right:
            return PanelKey::right;
        default:
            return std::nullopt;
    }
}

// The page keys of the panel's controls, taken before the control's own handling of them.
class PageKeys final : public QObject {
  public:
    PageKeys(QObject* parent, const ControlAdapters& controls, std::function<void(PageStep)> step)
        : QObject(parent), controls_(controls), step_(std::move(step)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        const std::optional<PanelKey> panel_key = panel_key_of(key->key());
        if (!panel_key) {
            return false;
        }
        const PanelKeyPress press{
            .key = *panel_key,
            .ctrl = key->modifiers().testFlag(Qt::ControlModifier),
            .shift = key->modifiers().testFlag(Qt::ShiftModifier) || key->key() == Qt::Key_Backtab,
            .focus = control_of(controls_, qobject_cast<QWidget*>(watched))};
        if (const std::optional<PageStep> step = page_step_for_key(press)) {
            step_(*step);
            return true;
        }
        return false;
    }

  private:
    const ControlAdapters& controls_;
    std::function<void(PageStep)> step_;
};

}  // namespace

std::optional<ControlId> control_of(const ControlAdapters& controls, const QWidget* widget) {
    for (size_t i = 0; widget != nullptr && i < controls.size(); ++i) {
        if (controls[i] != nullptr && controls[i]->widget() == widget) {
            return static_cast<ControlId>(i);
        }
    }
    return std::nullopt;
}

void set_tab_focusable(QWidget* tab, bool selected) {
    if (tab == nullptr) {
        return;
    }
    if (!selected) {
        tab->setFocusPolicy(Qt::NoFocus);
        return;
    }
    // The tab strip is one stop of the Tab order: the shown page's tab. The focus on the tab
    // strip follows the page shown.
    const QWidget* focus = QApplication::focusWidget();
    const bool strip_focused = focus != nullptr && focus != tab &&
                               focus->parentWidget() == tab->parentWidget() &&
                               focus->focusPolicy() == Qt::TabFocus &&
                               dynamic_cast<const GradientLabel*>(focus) != nullptr;
    tab->setFocusPolicy(Qt::TabFocus);
    if (strip_focused) {
        tab->setFocus(Qt::TabFocusReason);
    }
}

void wire_keyboard(WindowId id, QWidget* window, const ControlAdapters& controls,
                   KeyReports reports) {
    if (id == WindowId::edit) {
        wire_edit_window(window, controls);
        return;
    }
    // The list box and the shown page's tab take the keyboard focus; the context-menu keys ask
    // for the menu of the one that has it.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, window);
        QObject::connect(shortcut, &QShortcut::activated, window,
                         [&controls, context_key = reports.context_key] {
                             context_key(control_of(controls, QApplication::focusWidget())
                                             .value_or(ControlId::列表框_记录));
                         });
    }
    // The window itself takes the keys while none of its controls has the focus.
    auto* page_keys = new PageKeys(window, controls, std::move(reports.page_key));
    window->installEventFilter(page_keys);
    for (const ControlId focusable :
         {ControlId::标签_当前目标, ControlId::标签_完成记录, ControlId::列表框_记录}) {
        if (QWidget* w = widget_of(controls, focusable)) {
            w->installEventFilter(page_keys);
        }
    }
}

}  // namespace velunor::qt
