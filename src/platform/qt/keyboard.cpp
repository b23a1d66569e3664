#include "platform/qt/keyboard.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QShortcut>
#include <vector>

#include "platform/forms.h"

namespace velunor::qt {

namespace {

QWidget* widget_of(const ControlAdapters& controls, ControlId id) {
    const auto& control = controls[static_cast<size_t>(id)];
    return control == nullptr ? nullptr : control->widget();
}

// Presses a button as a click does, if the user could click it now.
void press(QAbstractButton* button) {
    if (button != nullptr && button->isVisible() && button->isEnabled()) {
        button->click();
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

    std::vector<QPointer<QAbstractButton>> escape_buttons;
    for (const ControlForm& form : form::kControls) {
        if (window_of(form.id) != WindowId::edit) {
            continue;
        }
        if (form.keys == KeyRole::enter_confirms) {
            auto* edit = qobject_cast<QLineEdit*>(widget_of(controls, form.id));
            QPointer<QAbstractButton> button =
                qobject_cast<QAbstractButton*>(widget_of(controls, form::kEditConfirmButton));
            if (edit != nullptr && button != nullptr) {
                QObject::connect(edit, &QLineEdit::returnPressed, button,
                                 [button] { press(button); });
            }
        }
        if (form.keys == KeyRole::escape_presses) {
            escape_buttons.emplace_back(
                qobject_cast<QAbstractButton*>(widget_of(controls, form.id)));
        }
    }
    // Esc presses the shown panel's way back.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, [escape_buttons] {
        for (const QPointer<QAbstractButton>& button : escape_buttons) {
            if (button != nullptr && button->isVisible()) {
                press(button);
                return;
            }
        }
    });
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
