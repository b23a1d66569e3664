// The two windows built as Qt widgets from their forms (platform/forms.h).
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "platform/forms.h"
#include "platform/qt/control_adapters.h"
#include "platform/qt/controls.h"
#include "platform/toolkit.h"

namespace velunor::qt {

// Each control's adapter, by ControlId; empty while the control's window does not exist.
using ControlAdapters = std::array<std::unique_ptr<ControlAdapter>, kControlCount>;

// The dynamic property that names a widget's control (its ControlId as an int).
inline constexpr const char* kControlProperty = "velunor_control";

// The alignment a control's form gives its text.
Qt::Alignment alignment_of(const ControlForm& form);

// Builds a window as its form says and enters its controls; the window is not shown yet.
TopWindow* build_window(WindowId id, WidgetEvents& events, ControlAdapters& controls);

}  // namespace velunor::qt
