// QtToolkit's control operations: each goes to the control's adapter, and a change of a
// control's look updates its window's colour-key shape.

#include "platform/qt/controls.h"
#include "platform/qt/toolkit_impl.h"

namespace velunor {

void QtToolkit::set_text(ControlId control, const std::string& text) {
    // The shape is recomputed only when the adapter's set_text returns true.
    if (qt::ControlAdapter* c = impl_->control(control); c != nullptr && c->set_text(text)) {
        impl_->shapes.reshape(c->widget());
    }
}

std::string QtToolkit::text(ControlId control) const {
    const qt::ControlAdapter* c = impl_->control(control);
    return c == nullptr ? std::string() : c->text();
}

void QtToolkit::set_visible(ControlId control, bool visible) {
    // A control's own flag: a control inside a hidden group box keeps what it was told.
    if (QWidget* w = impl_->widget(control); w != nullptr && w->isHidden() == visible) {
        w->setVisible(visible);
        impl_->shapes.reshape(w);
    }
}

bool QtToolkit::is_visible(ControlId control) const {
    const QWidget* w = impl_->widget(control);
    // isHidden() reads the widget's own flag, so a control inside a hidden parent still counts as
    // visible here.
    return w != nullptr && !w->isHidden();
}

Rect QtToolkit::geometry(ControlId control) const {
    return qt::geometry_of(impl_->widget(control));
}

void QtToolkit::set_geometry(ControlId control, const Rect& rect) {
    QWidget* w = impl_->widget(control);
    if (w == nullptr) {
        return;
    }
    // Reshaping both before and after the move updates the shape over the area left behind as well
    // as the new one.
    impl_->shapes.reshape(w);  // where it was
    w->setGeometry(qt::to_qrect(rect));
    impl_->shapes.reshape(w);  // where it is
}

void QtToolkit::set_enabled(ControlId control, bool enabled) {
    if (QWidget* w = impl_->widget(control)) {
        w->setEnabled(enabled);
        impl_->shapes.reshape(w);
    }
}

void QtToolkit::set_text_colour(ControlId control, Rgb colour) {
    if (qt::ControlAdapter* c = impl_->control(control)) {
        c->set_text_colour(colour);
        impl_->shapes.reshape(c->widget());
    }
}

void QtToolkit::set_background(ControlId control, Rgb colour) {
    if (qt::ControlAdapter* c = impl_->control(control)) {
        c->set_background(colour);
        impl_->shapes.reshape(c->widget());
    }
}

void QtToolkit::set_gradient(ControlId control, Rgb first, Rgb second, Rgb third) {
    if (qt::ControlAdapter* c = impl_->control(control)) {
        c->set_gradient(first, second, third);
        impl_->shapes.reshape(c->widget());
    }
}

Point QtToolkit::list_entry_position(int32_t index) const {
    auto* list = dynamic_cast<qt::ListBox*>(impl_->widget(ControlId::列表框_记录));
    // A missing list or an index outside 0 to count-1 falls back to the pointer's position.
    if (list == nullptr || index < 0 || index >= list->entries().count()) {
        return pointer_position();
    }
    list->settle();
    const QRect entry = list->visualRect(list->entries().index(index));
    // The entry's rectangle is in viewport coordinates; its bottom-left corner is mapped to global
    // screen coordinates.
    const QPoint corner = list->viewport()->mapToGlobal(entry.bottomLeft());
    return {corner.x(), corner.y()};
}

void QtToolkit::list_clear() {
    // list() is always the 列表框_记录 control; when it is absent, every list call does nothing or
    // returns an empty value.
    if (qt::ControlAdapter* list = impl_->list()) {
        list->list_clear();
        impl_->shapes.reshape(list->widget());
    }
}

void QtToolkit::list_add(const std::string& text, int32_t value) {
    if (qt::ControlAdapter* list = impl_->list()) {
        list->list_add(text, value);
        impl_->shapes.reshape(list->widget());
    }
}

int32_t QtToolkit::list_count() const {
    const qt::ControlAdapter* list = impl_->list();
    return list == nullptr ? 0 : list->list_count();
}

int32_t QtToolkit::list_selected() const {
    const qt::ControlAdapter* list = impl_->list();
    // A missing list reports -1, the same value used for no selection.
    return list == nullptr ? -1 : list->list_selected();
}

std::string QtToolkit::list_text(int32_t index) const {
    const qt::ControlAdapter* list = impl_->list();
    return list == nullptr ? std::string() : list->list_text(index);
}

int32_t QtToolkit::list_value(int32_t index) const {
    const qt::ControlAdapter* list = impl_->list();
    return list == nullptr ? -1 : list->list_value(index);
}

DateTime QtToolkit::date_value() const {
    const qt::ControlAdapter* box = impl_->control(ControlId::日期框_到期时间);
    // Without the 日期框_到期时间 box the answer is kMissingDateTime.
    return box == nullptr ? kMissingDateTime : box->date_value();
}

void QtToolkit::set_date_value(DateTime value) {
    if (qt::ControlAdapter* box = impl_->control(ControlId::日期框_到期时间)) {
        // Unlike the other setters, no reshape follows a change of the date.
        box->set_date_value(value);
    }
}

}  // namespace velunor
