// The list box of the main window as both windows refill it: after every change of a list,
// and when the tabs switch between the lists.
#pragma once

#include "core/context.h"

namespace velunor {

// Refills 列表框_记录 from the list list_mode names and sizes the list box and the window.
void refresh_item_list(Context& ctx);

}  // namespace velunor
