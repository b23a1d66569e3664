/*
 * Checks typed characters and tidies the finished text of the short-integer boxes, with no Win32
 * calls of its own.
 */
#include "platform/win32/input_rules.h"

#include <algorithm>
#include <cstdint>

#include "common/text.h"

namespace velunor::win32 {

bool short_int_box_accepts(wchar_t typed) {
    return typed < L' ' || typed == 0x7F || (typed >= L'0' && typed <= L'9') || typed == L'-';
}

std::string short_int_box_text(std::string_view typed) {
    // Clamped before formatting: 40000 shows as 32767, -40000 as -32768.
    const int32_t value = std::clamp<int32_t>(text_to_int(typed), -32768, 32767);
    return value == 0 ? std::string() : std::to_string(value);
}

}  // namespace velunor::win32
