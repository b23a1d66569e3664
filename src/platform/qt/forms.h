// The two windows built as Qt widgets from their forms (platform/forms.h).
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <string>

#include "platform/forms.h"
#include "platform/qt/controls.h"
#include "platform/toolkit.h"

namespace velunor::qt {

using ControlWidgets = std::array<QPointer<QWidget>, kControlCount>;

// The dynamic property that names a widget's control (its ControlId as an int).
inline constexpr const char* kControlProperty = "velunor_control";

// The alignment a control's form gives its text.
Qt::Alignment alignment_of(const ControlForm& form);

// The text a control has in its form.
std::string form_text(ControlId id);

// Builds a window with its controls; the controls are entered in widgets.
TopWindow* build_main_window(WidgetEvents& events, ControlWidgets& widgets);
TopWindow* build_edit_window(WidgetEvents& events, ControlWidgets& widgets);

}  // namespace velunor::qt
