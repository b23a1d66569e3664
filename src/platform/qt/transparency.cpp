#include "platform/qt/transparency.h"

#include <QFont>
#include <QTimer>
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
    auto& shape = shapes_[index(id)];
    auto& translucent = translucent_[index(id)];
    if (id == WindowId::main) {
        clock_.reset();
        clock_waits_ = false;
    }
    shape.reset();
    translucent.reset();
    windows_[index(id)] = window;
    given_[index(id)] = transparency;
    controls_ = &controls;
    const bool translucent_design = use_key && composited_;
    VisualChange visual(window, translucent_design);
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
    set_antialiasing(id, controls, !use_key);
    if (use_key) {
        // The list lays out its entries before the window is rendered for its shape.
        // The shape goes before the controls do (QtToolkit forgets a window's shape first).
        ControlAdapter* list = controls[static_cast<size_t>(ControlId::列表框_记录)].get();
        auto settle = [list] {
            if (list != nullptr) {
                list->settle();
            }
        };
        if (translucent_design) {
            const ControlAdapter* clock =
                controls[static_cast<size_t>(ControlId::透明标签_time)].get();
            translucent = std::make_unique<TranslucentKeyWindow>(
                window, qRgb(key.r, key.g, key.b), clock == nullptr ? nullptr : clock->widget(),
                settle);
        } else {
            shape = std::make_unique<ColourKeyShape>(window, qRgb(key.r, key.g, key.b), settle);
            // Shaped, the clock shows through windows of its own, so that a tick does not
            // change the main window's shape. Translucent, nothing changes shape on a tick.
            if (id == WindowId::main) {
                const ControlAdapter* clock =
                    controls[static_cast<size_t>(ControlId::透明标签_time)].get();
                stand_in_for_clock(clock != nullptr ? clock->widget() : nullptr,
                                   qRgb(key.r, key.g, key.b), click_through);
            }
        }
    }
    visual.finish([this, id] { update_now(id); });
}

void WindowShapes::stand_in_for_clock(QWidget* label, QRgb key, bool click_through) {
    clock_ = ClockWindows::create(label, key, click_through);
    clock_waits_ = false;
    if (clock_ == nullptr) {
        return;
    }
    shapes_[index(WindowId::main)]->leave_out(label);
    if (label->window()->isVisible()) {
        if (!clock_->sync()) {
            drop_clock();
        }
        return;
    }
    // A hidden window is brought up to date before it is shown (update_now); should it be shown
    // another way, once control is back in the event loop.
    clock_waits_ = true;
    QTimer::singleShot(0, label, [this] { sync_waiting_clock(); });
}

void WindowShapes::sync_waiting_clock() {
    if (!clock_waits_) {
        return;
    }
    clock_waits_ = false;
    if (clock_ != nullptr && !clock_->sync()) {
        drop_clock();
    }
}

void WindowShapes::drop_clock() {
    clock_.reset();
    clock_waits_ = false;
    if (auto* shape = shapes_[index(WindowId::main)].get()) {
        shape->leave_out(nullptr);
    }
}

void WindowShapes::set_composited(bool composited) {
    if (composited == composited_) {
        return;
    }
    composited_ = composited;
    for (size_t i = 0; i < windows_.size(); ++i) {
        if (windows_[i] != nullptr && given_[i].has_value() && given_[i]->use_key &&
            controls_ != nullptr) {
            const Transparency given = *given_[i];
            apply(i == 0 ? WindowId::main : WindowId::edit, windows_[i], given, *controls_);
        }
    }
}

void WindowShapes::forget(WindowId id) {
    if (id == WindowId::main) {
        clock_.reset();
        clock_waits_ = false;
    }
    shapes_[index(id)].reset();
    translucent_[index(id)].reset();
    windows_[index(id)] = nullptr;
    given_[index(id)].reset();
}

void WindowShapes::clear() {
    clock_.reset();
    clock_waits_ = false;
    shapes_ = {};
    translucent_ = {};
    windows_ = {};
    given_ = {};
}

void WindowShapes::reshape(QWidget* control) {
    if (control == nullptr) {
        return;
    }
    if (clock_ != nullptr && control == clock_->label()) {
        // The clock's windows show it; the main window's shape leaves it out.
        if (clock_waits_) {
            return;  // brought up to date as a whole before the window shows
        }
        if (!clock_->sync()) {
            drop_clock();
        }
        return;
    }
    QWidget* top = control->window();
    for (size_t i = 0; i < shapes_.size(); ++i) {
        if (windows_[i] != top) {
            continue;
        }
        if (shapes_[i] != nullptr) {
            shapes_[i]->invalidate(QRect(control->mapTo(top, QPoint(0, 0)), control->size()));
        }
        if (translucent_[i] != nullptr) {
            translucent_[i]->invalidate(control);
        }
    }
}

void WindowShapes::invalidate_all(WindowId id) {
    if (auto* shape = shapes_[index(id)].get()) {
        shape->invalidate_all();
    }
    if (auto* translucent = translucent_[index(id)].get()) {
        translucent->invalidate_all();
    }
}

void WindowShapes::update_now(WindowId id) {
    if (id == WindowId::main) {
        // First: a clock that cannot be shown by its windows goes back into the shape.
        sync_waiting_clock();
    }
    if (auto* shape = shapes_[index(id)].get()) {
        shape->update_now();
    }
    if (auto* translucent = translucent_[index(id)].get()) {
        translucent->update_now();
    }
}

}  // namespace velunor::qt
