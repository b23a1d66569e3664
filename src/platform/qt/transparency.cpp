#include "platform/qt/transparency.h"

#include <QFont>
#include <algorithm>

namespace velunor::qt {

namespace {

// Text drawn over the key colour is drawn without anti-aliasing: blended edge pixels would be
// neither the key nor the text's colour and would stay as a pink fringe.
void set_antialiasing(WindowId id, const ControlAdapters& controls, bool on) {
    for (size_t i = 0; i < controls.size(); ++i) {
        const ControlAdapter* control = controls[i].get();
        if (control == nullptr || window_of(static_cast<ControlId>(i)) != id ||
            control->widget() == nullptr || !control->draws_on_window_background()) {
            continue;
        }
        QWidget* w = control->widget();
        QFont font = w->font();
        const auto kept = font.styleStrategy() & ~(QFont::NoAntialias | QFont::PreferAntialias);
        font.setStyleStrategy(
            static_cast<QFont::StyleStrategy>(on ? kept : (kept | QFont::NoAntialias)));
        w->setFont(font);
    }
}

}  // namespace

void WindowShapes::apply(WindowId id, QWidget* window, const Transparency& transparency,
                         ControlAdapters& controls) {
    const auto& [alpha, use_alpha, key, use_key, click_through] = transparency;
    window->setWindowOpacity(use_alpha ? std::clamp(alpha, 0, 255) / 255.0 : 1.0);
    if (window->testAttribute(Qt::WA_WState_Created) || window->isVisible()) {
        // Changing a window flag hides a shown window.
        const bool visible = window->isVisible();
        window->setWindowFlag(Qt::WindowTransparentForInput, click_through);
        if (visible) {
            window->show();
        }
    } else {
        window->setWindowFlag(Qt::WindowTransparentForInput, click_through);
    }
    auto& shape = shapes_[index(id)];
    if (id == WindowId::main) {
        clock_.reset();
    }
    shape.reset();
    windows_[index(id)] = window;
    set_antialiasing(id, controls, !use_key);
    if (use_key) {
        // The list lays out its entries before the window is rendered for its shape.
        // The shape goes before the controls do (QtToolkit forgets a window's shape first).
        ControlAdapter* list = controls[static_cast<size_t>(ControlId::列表框_记录)].get();
        shape = std::make_unique<ColourKeyShape>(window, qRgb(key.r, key.g, key.b), [list] {
            if (list != nullptr) {
                list->settle();
            }
        });
        if (id == WindowId::main) {
            const ControlAdapter* clock =
                controls[static_cast<size_t>(ControlId::透明标签_time)].get();
            stand_in_for_clock(clock != nullptr ? clock->widget() : nullptr,
                               qRgb(key.r, key.g, key.b), click_through);
        }
    }
}

void WindowShapes::stand_in_for_clock(QWidget* label, QRgb key, bool click_through) {
    clock_ = ClockWindows::create(label, key, click_through);
    if (clock_ == nullptr) {
        return;
    }
    if (!clock_->sync()) {
        clock_.reset();
        return;
    }
    shapes_[index(WindowId::main)]->leave_out(label);
}

void WindowShapes::drop_clock() {
    clock_.reset();
    if (auto* shape = shapes_[index(WindowId::main)].get()) {
        shape->leave_out(nullptr);
    }
}

void WindowShapes::reshape(QWidget* control) {
    if (control == nullptr) {
        return;
    }
    if (clock_ != nullptr && control == clock_->label()) {
        // The clock's windows show it; the main window's shape leaves it out.
        if (!clock_->sync()) {
            drop_clock();
        }
        return;
    }
    QWidget* top = control->window();
    for (size_t i = 0; i < shapes_.size(); ++i) {
        if (shapes_[i] != nullptr && windows_[i] == top) {
            shapes_[i]->invalidate(QRect(control->mapTo(top, QPoint(0, 0)), control->size()));
        }
    }
}

void WindowShapes::invalidate_all(WindowId id) {
    if (auto* shape = shapes_[index(id)].get()) {
        shape->invalidate_all();
    }
}

void WindowShapes::update_now(WindowId id) {
    if (auto* shape = shapes_[index(id)].get()) {
        shape->update_now();
    }
}

}  // namespace velunor::qt
