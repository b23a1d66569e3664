// The tray icon's menu.
#pragma once

#include "core/context.h"

namespace velunor {

// Pops up 菜单_托盘 for TrayEvent::context_menu; other events do nothing.
void open_tray_menu(Context& ctx, TrayEvent event);
void show_help(Context& ctx);     // "说明"
void exit_program(Context& ctx);  // "退出"

}  // namespace velunor
