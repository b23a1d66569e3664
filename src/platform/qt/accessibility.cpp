#include "platform/qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

#include "platform/qt/controls.h"
#include "platform/qt/keyboard.h"
#include "platform/qt/toolkit_impl.h"

namespace velunor::qt {

namespace {

// Set on the tab labels only: true on the one whose list is shown.
constexpr const char* kTabSelected = "velunor_tab_selected";

class TabAccessible final : public QAccessibleWidget {
  public:
    explicit TabAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (const auto* label = qobject_cast<const QLabel*>(widget())) {
                return label->text();
            }
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = widget()->property(kTabSelected).toBool();
        return s;
    }
};

// Set on the two windows: the role a screen reader announces them by.
constexpr const char* kWindowRole = "velunor_window_role";

QAccessibleInterface* tab_factory(const QString& /*class_name*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->property(kTabSelected).isValid()) {
        return new TabAccessible(widget);
    }
    if (widget != nullptr && widget->property(kWindowRole).isValid()) {
        // Named by its accessible name, or else by its title (QAccessibleWidget's own rule).
        return new QAccessibleWidget(
            widget, static_cast<QAccessible::Role>(widget->property(kWindowRole).toInt()));
    }
    return nullptr;
}

// Forget the interface Qt may have made for the widget before it was marked: the next
// question gets the marked one's.
void forget_plain_interface(QWidget* widget) {
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget);
    if (made != nullptr && made->role() != QAccessible::PageTab &&
        made->role() != QAccessible::Window && made->role() != QAccessible::Dialog) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
}

}  // namespace

void install_tab_accessibility() {
    QAccessible::installFactory(tab_factory);
}

void mark_as_tab(QWidget* label) {
    label->setProperty(kTabSelected, false);
    // Qt may have given the label a plain label's interface while it was being made.
    forget_plain_interface(label);
}

void mark_window_role(QWidget* window, WindowRole role) {
    window->setProperty(
        kWindowRole,
        static_cast<int>(role == WindowRole::frame ? QAccessible::Window : QAccessible::Dialog));
    forget_plain_interface(window);
}

void set_tab_selected(QWidget* label, bool selected) {
    if (label == nullptr || !label->property(kTabSelected).isValid() ||
        label->property(kTabSelected).toBool() == selected) {
        return;
    }
    label->setProperty(kTabSelected, selected);
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(label, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace velunor::qt

namespace velunor {

// ---- what QtToolkit tells a screen reader ----

void QtToolkit::set_accessible_name(WindowId window, const std::string& name) {
    if (QWidget* w = impl_->window(window)) {
        w->setAccessibleName(qt::to_qstring(name));
    }
}

void QtToolkit::set_accessible_name(ControlId control, const std::string& name) {
    if (QWidget* w = impl_->widget(control)) {
        w->setAccessibleName(qt::to_qstring(name));
    }
}

void QtToolkit::set_selected(ControlId tab, bool selected) {
    qt::set_tab_focusable(impl_->widget(tab), selected);
    qt::set_tab_selected(impl_->widget(tab), selected);
}

}  // namespace velunor
