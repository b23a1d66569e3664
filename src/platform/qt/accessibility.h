// What a screen reader learns of the controls beyond what Qt tells it by itself: a tab label is
// a page tab that says whether it is the selected one, and a window is a frame or a dialog.
#pragma once

#include <QWidget>

#include "platform/forms.h"

namespace velunor::qt {

// Once, after the application object exists and before any window is built.
void install_tab_accessibility();
// Marks a label as a tab, not selected; before a screen reader first asks about it.
void mark_as_tab(QWidget* label);
void set_tab_selected(QWidget* label, bool selected);
// Gives a window its role (its form's); it is named by its accessible name or its title.
void mark_window_role(QWidget* window, WindowRole role);

}  // namespace velunor::qt
