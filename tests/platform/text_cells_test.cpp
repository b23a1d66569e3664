// Which cells of a label a new text repaints, without a display: the clock's ticks in a face
// whose digits share one width repaint the changed digits only; texts that change their length
// or move their characters, and faces whose digits differ in width, repaint the whole label.
#include "platform/text_cells.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velunor {
namespace {

constexpr int kWidth = 300;  // the label's width
constexpr int kOverhang = 2;

// Every character 20 pixels wide, a CJK one 40: a face with tabular digits.
int fixed_advance(char32_t c) {
    return c < 0x80 ? 20 : 40;
}
// Digits of differing widths, as a proportional face has them.
int proportional_advance(char32_t c) {
    return c == U'1' ? 9 : c == U':' ? 6 : 15;
}

// The text laid out as a single line centred in the label, as the windows draw it.
std::vector<TextCell> centred(const std::u32string& text,
                              const std::function<int(char32_t)>& advance) {
    int total = 0;
    for (const char32_t c : text) {
        total += advance(c);
    }
    int x = (kWidth - total) / 2;
    std::vector<TextCell> cells;
    for (const char32_t c : text) {
        cells.push_back({c, x, x + advance(c)});
        x += advance(c);
    }
    return cells;
}

const TextRepaint kWhole{.whole = true, .spans = {}};

// Where the n-th cell of an 8-character clock text in the fixed face starts.
constexpr int cell_left(int n) {
    return (kWidth - 8 * 20) / 2 + 20 * n;
}

TEST(TextRepaint, RepaintsOnlyTheCellsWhoseCharacterChanged) {
    struct Case {
        const char* what;
        std::u32string before;
        std::u32string after;
        std::function<int(char32_t)> advance;
        TextRepaint expected;
    };
    const Case cases[] = {
        {"one digit",
         U"12:34:56",
         U"12:34:57",
         fixed_advance,
         {.whole = false, .spans = {{cell_left(7) - kOverhang, cell_left(8) + kOverhang}}}},
        {"a carry over five digits: adjacent cells merge, the colons stay",
         U"12:59:59",
         U"13:00:00",
         fixed_advance,
         {.whole = false,
          .spans = {{cell_left(1) - kOverhang, cell_left(2) + kOverhang},
                    {cell_left(3) - kOverhang, cell_left(5) + kOverhang},
                    {cell_left(6) - kOverhang, cell_left(8) + kOverhang}}}},
        {"the clock becomes a countdown: the time keeps its layout",
         U"15:18:24",
         U"00:41:24",
         fixed_advance,
         {.whole = false,
          .spans = {{cell_left(0) - kOverhang, cell_left(2) + kOverhang},
                    {cell_left(3) - kOverhang, cell_left(5) + kOverhang}}}},
        {"the same text", U"12:34:56", U"12:34:56", fixed_advance, {}},
        {"the same date, with CJK characters",
         U"2026年12月13日",
         U"2026年12月13日",
         fixed_advance,
         {}},
        {"the date's length changes", U"2026年12月9日", U"2026年12月10日", fixed_advance, kWhole},
        {"the date becomes a countdown's name", U"2026年12月13日", U"项目 12345678", fixed_advance,
         kWhole},
        {"a countdown's years go", U"剩余:1年2月", U"剩余:2月", fixed_advance, kWhole},
        {"a CJK character changes in place", U"剩余:2月", U"剩余:2天", fixed_advance, kWhole},
        {"digits of differing widths move the centred text", U"12:11:11", U"12:11:12",
         proportional_advance, kWhole},
        {"digits of differing widths swap places", U"12:34:21", U"12:34:12", proportional_advance,
         kWhole},
        {"a proportional face's tick between digits of one width",
         U"12:34:56",
         U"12:34:57",
         proportional_advance,
         {.whole = false,
          .spans = {{centred(U"12:34:56", proportional_advance)[7].left - kOverhang,
                     centred(U"12:34:56", proportional_advance)[7].right + kOverhang}}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_repaint(centred(c.before, c.advance), centred(c.after, c.advance), kOverhang,
                               kWidth),
                  c.expected)
            << c.what;
    }
}

TEST(TextRepaint, CutsCellsAtTheLabelsEdges) {
    // 21 characters of 20 pixels centred in a label of 300: cell n spans -60 + 20n to -40 + 20n.
    const std::u32string before = U"0123456789:0123456789";
    std::u32string after = before;
    after[0] = U'9';   // -62 to -38 with its overhang: nothing of it shows
    after[3] = U'0';   // -2 to 22: cut at 0
    after[17] = U'0';  // 278 to 302, and 18 from 298 to 322: merged, cut at 300
    after[18] = U'0';
    after[20] = U'0';  // 338 to 362: nothing
    const TextRepaint repaint = text_repaint(centred(before, fixed_advance),
                                             centred(after, fixed_advance), kOverhang, kWidth);
    const std::vector<CellSpan> expected{{0, 22}, {278, kWidth}};
    EXPECT_FALSE(repaint.whole);
    EXPECT_EQ(repaint.spans, expected);
}

}  // namespace
}  // namespace velunor
