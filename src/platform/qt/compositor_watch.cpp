/*
 * Answers whether the compositor selection has an owner. Until watch() runs, running() asks the
 * query each time; afterwards it returns the value the timer keeps. Each piece of selection news
 * restarts the zero-interval single-shot timer, so news within one loop turn makes one check.
 */
#include "platform/qt/compositor_watch.h"

#include <utility>

namespace velunor::qt {

namespace {

constexpr const char* kCompositorSelection = "_NET_WM_CM_S";

}  // namespace

CompositorWatch::CompositorWatch(std::function<void(bool running)> changed)
    : changed_(std::move(changed)), query_(kCompositorSelection) {
    soon_.setSingleShot(true);
    soon_.setInterval(0);
    QObject::connect(&soon_, &QTimer::timeout, [this] {
        const bool running = selection_owned(kCompositorSelection);
        // changed_ runs only when the answer differs, so news that leaves ownership as it was
        // stays silent.
        if (running != running_) {
            running_ = running;
            if (changed_) {
                changed_(running);
            }
        }
    });
}

bool CompositorWatch::running() {
    if (selection_ == nullptr) {
        running_ = query_.owned();
    }
    return running_;
}

void CompositorWatch::watch() {
    if (selection_ != nullptr) {
        return;
    }
    selection_ = std::make_unique<SelectionWatch>(kCompositorSelection, [this] { soon_.start(); });
    soon_.start();
}

}  // namespace velunor::qt
