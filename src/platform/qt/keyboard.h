// The keys that the forms give a window beyond Qt's own: the order Tab walks, the buttons that
// Enter and Esc press, and the keys that ask for a context menu.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "platform/qt/form_builder.h"

namespace velunor::qt {

struct KeyReports {
    // The control whose context menu the Menu key or Shift+F10 asked for.
    std::function<void(ControlId)> context_key;
    // A page key of the panel (platform/input_rules.h: page_step_for_key).
    std::function<void(PageStep)> page_key;
};

// Wires the keys of a window whose controls have all been built.
void wire_keyboard(WindowId id, QWidget* window, const ControlAdapters& controls,
                   KeyReports reports);

// The control a widget stands for, if any.
std::optional<ControlId> control_of(const ControlAdapters& controls, const QWidget* widget);

// Lets the shown page's tab take the focus as the tab strip's stop in the Tab order, and the
// other not; with the focus on the tab strip, it moves to the shown page's tab.
void set_tab_focusable(QWidget* tab, bool selected);

}  // namespace velunor::qt
