#include "platform/qt/window_events.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QVariant>

#include "platform/qt/form_builder.h"

namespace velunor::qt {

bool PressWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
        return QObject::eventFilter(watched, event);
    }
    const QVariant property = watched->property(kControlProperty);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!property.isValid() ||
        (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)) {
        return QObject::eventFilter(watched, event);
    }
    const auto id = static_cast<ControlId>(property.toInt());
    const MouseButton button =
        mouse->button() == Qt::LeftButton ? MouseButton::left : MouseButton::right;
    pressed_(id, button);
    // A right press on the list box does not select the entry under the pointer: the list's
    // menu works on the entry selected before.
    if (id == ControlId::列表框_记录) {
        return button == MouseButton::right;
    }
    // Labels and group boxes ignore presses, and Qt would hand the press on to the control
    // beneath: it is reported once, for the control that was pressed.
    return qobject_cast<QLabel*>(watched) != nullptr ||
           qobject_cast<QGroupBox*>(watched) != nullptr;
}

}  // namespace velunor::qt
