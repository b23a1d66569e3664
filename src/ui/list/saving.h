// Saving the lists after a change the user confirmed, as both windows do, and the words that
// tell the user a save failed.
#pragma once

#include <string>

#include "core/context.h"
#include "store/data_file.h"

namespace velunor {

// The caption of every message about a failed save.
inline constexpr const char* kSaveErrorCaption = "错误！";

// "保存失败：无法写入 <folder>", a line break and the reason for error in plain words.
std::string save_failure_text(const Context& ctx, int error);

// The caption of every message about what became of data.db.
inline constexpr const char* kDataFileNoticeCaption = "提醒";

// What the user is told of a data.db kept aside or left unread, in plain words with its path.
std::string data_file_notice_text(const DataFileNotice& notice);

// Tells the user of the notice (nothing for Kind::none) in a message box, from a task posted to
// the window thread: never in the middle of the code that found it.
void tell_data_file_notice(Context& ctx, const DataFileNotice& notice);

// Saves the lists after a change the user confirmed. When the save fails the lists stay in
// memory, the next change and the exit try again, and the user is told once per run of
// failures. With a saver the copy of the lists is saved on its thread and the outcome is taken
// on the window thread through a posted task: the message comes then.
void save_confirmed_change(Context& ctx);

// Waits until the saver has saved the newest lists and takes the outcomes without telling of a
// failure: the exit does that, after a save of its own. Nothing to do without a saver.
void settle_saves(Context& ctx);

}  // namespace velunor
