// The widgets' events turned into the toolkit's: mouse presses on the named controls, taken
// before the controls themselves act on them.
#pragma once

#include <QObject>
#include <functional>

#include "platform/toolkit.h"

namespace velunor::qt {

class PressWatch final : public QObject {
  public:
    using PressHandler = std::function<void(ControlId, MouseButton)>;
    explicit PressWatch(PressHandler pressed) : pressed_(std::move(pressed)) {}

    // Reports the presses on a control widget (one that carries kControlProperty).
    void watch(QObject* control) { control->installEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    PressHandler pressed_;
};

}  // namespace velunor::qt
