// Whether a compositing manager runs on the display, and news of one starting or stopping.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>

#include "platform/qt/selection_watch.h"

namespace velunor::qt {

// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs. `changed` runs on
// the window thread with the new answer, once control is back in the event loop, and only when
// the answer differs from the one before.
//
// Made, it only sends the first request of its question, so that the answer is there by the time
// the first window needs it. The news of changes is asked for by watch(), once the first window
// is on the screen: setting that up costs round trips the first frame need not wait for.
class CompositorWatch {
  public:
    explicit CompositorWatch(std::function<void(bool running)> changed);
    CompositorWatch(const CompositorWatch&) = delete;
    CompositorWatch& operator=(const CompositorWatch&) = delete;

    // The answer now: asked of the server until the news is watched, then the last news.
    bool running();
    // Starts following the selection, and asks once more, for a change that came before.
    void watch();

  private:
    std::function<void(bool)> changed_;
    bool running_ = false;
    SelectionOwnerQuery query_;
    QTimer soon_;  // several pieces of news in one turn of the loop make one question
    std::unique_ptr<SelectionWatch> selection_;
};

}  // namespace velunor::qt
