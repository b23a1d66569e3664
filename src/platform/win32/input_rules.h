// What the short-integer boxes (the hour, minute and second of the edit window) accept.
#pragma once

#include <string>
#include <string_view>

namespace velunor::win32 {

// A typed character the box keeps: a digit, the minus sign, or a control character (Backspace,
// the editing shortcuts), which the edit box handles itself.
bool short_int_box_accepts(wchar_t typed);
// The text a box shows once it has lost the focus: the integer its text starts with, limited
// to -32768..32767, and the empty text for 0.
std::string short_int_box_text(std::string_view typed);

}  // namespace velunor::win32
