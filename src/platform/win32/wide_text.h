// Texts cross into the Win32 API as UTF-16 and come back as UTF-8; nothing else in the program
// sees UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace velunor::win32 {

// Bytes that are not well-formed UTF-8 become U+FFFD, each run once.
std::wstring to_wide(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);
// A text as a control shows it: every line break (CR LF, a lone LF, a lone CR) as CR LF, which
// is the only one a Win32 edit box breaks a line at.
std::wstring to_control_text(std::string_view utf8);

}  // namespace velunor::win32
