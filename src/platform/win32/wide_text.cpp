/*
 * Converts text between UTF-8 and UTF-16 with the Windows conversion functions, and prepares text
 * for an edit control. Empty input gives empty output without calling the system.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace velunor::win32 {

std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The first call, with no buffer, returns the length needed; the second fills a string of
    // exactly that length.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring to_control_text(std::string_view utf8) {
    const std::wstring wide = to_wide(utf8);
    std::wstring shown;
    shown.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        // A lone CR, a lone LF and a CR-LF pair each become one CR-LF, the line break an edit
        // control shows: "a\nb\r\nc\rd" becomes "a\r\nb\r\nc\r\nd".
        if (c == L'\r' || c == L'\n') {
            shown += L"\r\n";
            if (c == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n') {
                ++i;
            }
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace velunor::win32
