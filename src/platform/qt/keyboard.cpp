#include "platform/qt/keyboard.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLineEdit>
#include <QShortcut>
#include <optional>

#include "platform/forms.h"
#include "platform/input_rules.h"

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
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window,
                     [&controls] { press_for(DialogKey::escape, std::nullopt, controls); });
}

}  // namespace

void wire_keyboard(WindowId id, QWidget* window, const ControlAdapters& controls,
                   std::function<void(ControlId)> context_key) {
    if (id == WindowId::edit) {
        wire_edit_window(window, controls);
        return;
    }
    // The list box is the only control of the panel that takes the keyboard focus: the
    // context-menu keys ask for its menu.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, window);
        QObject::connect(shortcut, &QShortcut::activated, window,
                         [context_key] { context_key(ControlId::列表框_记录); });
    }
}

}  // namespace velunor::qt
