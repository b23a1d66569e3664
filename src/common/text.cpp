/*
 * Folds full-width ASCII forms and the ideographic space to plain ASCII, reads leading integers
 * from such text, and checks or cuts UTF-8 by whole sequences. fold_full_width and has_full_width
 * match the same three byte patterns, so half_width skips the copy when none occurs. text_to_int
 * reads through half_width. utf8_sequence_length is the one decoder that is_valid_utf8 and
 * leading_code_points share.
 */
#include "common/text.h"

#include <algorithm>
#include <limits>

namespace velunor {

namespace {

// U+FF01..U+FF3F are EF BC 81..BF and U+FF40..U+FF5E are EF BD 80..9E in UTF-8;
// U+3000 is E3 80 80.
constexpr unsigned char kFullWidthLead = 0xEF;

unsigned char byte_at(std::string_view text, size_t pos) {
    return static_cast<unsigned char>(text[pos]);
}

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

}  // namespace

std::string fold_full_width(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        // A pattern takes three bytes, so it is only tried while two more follow; the last one or
        // two bytes are always copied as they are.
        if (pos + 2 < text.size()) {
            const unsigned char b0 = byte_at(text, pos);
            const unsigned char b1 = byte_at(text, pos + 1);
            const unsigned char b2 = byte_at(text, pos + 2);
            if (b0 == kFullWidthLead && b1 == 0xBC && b2 >= 0x81 && b2 <= 0xBF) {
                // The offset keeps the order of the code points: EF BC A1 (U+FF21) gives 0xA1 -
                // 0x81 + 0x21 = 0x41, 'A'.
                out += static_cast<char>(b2 - 0x81 + 0x21);
                pos += 3;
                continue;
            }
            if (b0 == kFullWidthLead && b1 == 0xBD && b2 >= 0x80 && b2 <= 0x9E) {
                // EF BD 80 (U+FF40) gives 0x60 '`', and EF BD 9E gives 0x7E '~'.
                out += static_cast<char>(b2 - 0x80 + 0x60);
                pos += 3;
                continue;
            }
            if (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80) {
                out += ' ';
                pos += 3;
                continue;
            }
        }
        out += text[pos];
        ++pos;
    }
    return out;
}

bool has_full_width(std::string_view text) {
    // Same bound as in fold_full_width: a text under three bytes gives false, and fold_full_width
    // would leave it unchanged too.
    for (size_t pos = 0; pos + 2 < text.size(); ++pos) {
        const unsigned char b0 = byte_at(text, pos);
        if (b0 != kFullWidthLead && b0 != 0xE3) {
            continue;
        }
        const unsigned char b1 = byte_at(text, pos + 1);
        const unsigned char b2 = byte_at(text, pos + 2);
        if ((b0 == kFullWidthLead && b1 == 0xBC && b2 >= 0x81 && b2 <= 0xBF) ||
            (b0 == kFullWidthLead && b1 == 0xBD && b2 >= 0x80 && b2 <= 0x9E) ||
            (b0 == 0xE3 && b1 == 0x80 && b2 == 0x80)) {
            return true;
        }
    }
    return false;
}

std::string_view half_width(std::string_view text, std::string& storage) {
    if (!has_full_width(text)) {
        return text;
    }
    storage = fold_full_width(text);
    return storage;
}

int32_t text_to_int(std::string_view raw) {
    std::string folded;
    const std::string_view text = half_width(raw, folded);
    size_t pos = 0;
    while (pos < text.size() && text[pos] == ' ') {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Accumulated as a magnitude that stops growing once it leaves the 32-bit range.
    constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t magnitude = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Past kCap no digit is added, so a long run of digits cannot overflow the 64-bit
        // magnitude; "99999999999" ends at or above kCap and is limited below.
        if (magnitude < kCap) {
            magnitude = magnitude * 10 + (text[pos] - '0');
        }
        ++pos;
    }
    if (negative) {
        // kCap is 2147483648, so "-2147483648" reaches exactly kCap and gives the true minimum,
        // while "2147483648" gives the maximum.
        return magnitude >= kCap ? std::numeric_limits<int32_t>::min()
                                 : static_cast<int32_t>(-magnitude);
    }
    return magnitude >= kCap ? std::numeric_limits<int32_t>::max()
                             : static_cast<int32_t>(magnitude);
}

size_t utf8_sequence_length(std::string_view bytes, size_t pos) {
    if (pos >= bytes.size()) {
        return 0;
    }
    const unsigned char b0 = byte_at(bytes, pos);
    if (b0 < 0x80) {
        return 1;
    }
    // The second byte's range depends on the lead byte; it rules out overlong forms, the
    // surrogates U+D800..U+DFFF and everything above U+10FFFF.
    size_t length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 == 0xE0) {
        length = 3;
        lo = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
        length = 3;
    } else if (b0 == 0xED) {
        length = 3;
        hi = 0x9F;
    } else if (b0 == 0xF0) {
        length = 4;
        lo = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
        length = 4;
    } else if (b0 == 0xF4) {
        length = 4;
        hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the bytes is not well-formed: 0.
    if (bytes.size() - pos < length) {
        return 0;
    }
    const unsigned char b1 = byte_at(bytes, pos + 1);
    if (b1 < lo || b1 > hi) {
        return 0;
    }
    // Bytes three and four only need the 10xxxxxx form; the range checks were made on the second
    // byte.
    for (size_t i = 2; i < length; ++i) {
        if (!is_continuation(byte_at(bytes, pos + i))) {
            return 0;
        }
    }
    return length;
}

std::string_view leading_code_points(std::string_view text, size_t count) {
    // A code point takes at least one byte: a text of no more bytes than that is whole.
    if (text.size() <= count) {
        return text;
    }
    size_t end = 0;
    for (size_t n = 0; n < count && end < text.size(); ++n) {
        // A byte that starts no sequence still moves end by one, so the loop always moves forward.
        // A well-formed length fits within the bytes left, so end never passes the size and substr
        // cuts no sequence.
        end += std::max<size_t>(utf8_sequence_length(text, end), 1);
    }
    return text.substr(0, end);
}

bool is_valid_utf8(std::string_view bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Checked here so that ASCII text does not go through the full decoder.
        if (byte_at(bytes, pos) < 0x80) {
            ++pos;
            continue;
        }
        const size_t length = utf8_sequence_length(bytes, pos);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

std::string two_digit(int64_t value) {
    std::string text = std::to_string(value);
    // Only 0..9 get the "0": -3 stays "-3" and 12 stays "12".
    if (value >= 0 && value < 10) {
        text.insert(text.begin(), '0');
    }
    return text;
}

}  // namespace velunor
