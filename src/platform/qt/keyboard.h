// The keys that the forms give a window beyond Qt's own: the order Tab walks, the buttons that
// Enter and Esc press, and the keys that ask for a context menu.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/qt/form_builder.h"

namespace velunor::qt {

// Wires the keys of a window whose controls have all been built. `context_key` gets the control
// whose context menu the Menu key or Shift+F10 asked for.
void wire_keyboard(WindowId id, QWidget* window, const ControlAdapters& controls,
                   std::function<void(ControlId)> context_key);

}  // namespace velunor::qt
