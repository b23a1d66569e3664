// Whether a compositing manager runs on the display, and news of one starting or stopping.
#pragma once

#include <QTimer>
#include <functional>

#include "platform/qt/selection_watch.h"

namespace velunor::qt {

// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs. `changed` runs on
// the window thread with the new answer, once control is back in the event loop, and only when
// the answer differs from the one before.
class CompositorWatch {
  public:
    explicit CompositorWatch(std::function<void(bool running)> changed);
    CompositorWatch(const CompositorWatch&) = delete;
    CompositorWatch& operator=(const CompositorWatch&) = delete;

    bool running() const { return running_; }

  private:
    std::function<void(bool)> changed_;
    bool running_;
    QTimer soon_;  // several pieces of news in one turn of the loop make one question
    SelectionWatch selection_;
};

}  // namespace velunor::qt
