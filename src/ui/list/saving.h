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
// failures.
void save_confirmed_change(Context& ctx);

}  // namespace velunor
