// Saving the lists after a change the user confirmed, as both windows do, and the words that
// tell the user a save failed.
#pragma once

#include <string>

#include "core/context.h"

namespace velunor {

// The caption of every message about a failed save.
inline constexpr const char* kSaveErrorCaption = "错误！";

// "保存失败：无法写入 <folder>", a line break and the reason for error in plain words.
std::string save_failure_text(const Context& ctx, int error);

// Saves the lists after a change the user confirmed. When the save fails the lists stay in
// memory, the next change and the exit try again, and the user is told once per run of
// failures. With a saver the copy of the lists is saved on its thread and the outcome is taken
// on the window thread through a posted task: the message comes then.
void save_confirmed_change(Context& ctx);

// Waits until the saver has saved the newest lists and takes the outcomes without telling of a
// failure: the exit does that, after a save of its own. Nothing to do without a saver.
void settle_saves(Context& ctx);

}  // namespace velunor
