// The decimal number at the start of a field's text, as the editor's fields and the Config
// buffer field read it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/shell/number_text.h"

namespace {

// Each case gives the text, whether a number is found, and the exact characters taken. Leading
// spaces, tabs and newlines are skipped but not kept. An "e" or "E" counts only when digits follow
// it. Hex, a comma, inf, nan, or a lone sign or point end the number or refuse the scan.
TEST(NumberText, ScansOnlyTheDecimalNumberAtTheStart) {
    struct Case {
        const char* text;
        bool found;
        const char* number;
    };
    const Case cases[] = {
        {.text = "2.5", .found = true, .number = "2.5"},
        {.text = "  -3e2x", .found = true, .number = "-3e2"},
        {.text = "\t+.5", .found = true, .number = "+.5"},
        {.text = "5.", .found = true, .number = "5."},
        {.text = "1e", .found = true, .number = "1"},
        {.text = "1e+", .found = true, .number = "1"},
        {.text = "7E-1s", .found = true, .number = "7E-1"},
        {.text = "0x10", .found = true, .number = "0"},
        {.text = "12,5", .found = true, .number = "12"},
        {.text = "inf", .found = false, .number = ""},
        {.text = "nan", .found = false, .number = ""},
        {.text = "+.", .found = false, .number = ""},
        {.text = "", .found = false, .number = ""},
        {.text = " \n", .found = false, .number = ""},
        {.text = "-", .found = false, .number = ""},
        {.text = "x1", .found = false, .number = ""},
    };
    for (const Case& c : cases) {
        // Preset so a found case must overwrite it; for a refused case the output is not checked.
        std::string number = "unchanged";
        EXPECT_EQ(NumberText_ScanDecimal(c.text, &number), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(number, c.number) << c.text;
        }
    }
    std::string number;
    // A null text is refused like an empty one.
    EXPECT_FALSE(NumberText_ScanDecimal(nullptr, &number));
}

TEST(NumberText, ConvertsAsTheCLibraryDoes) {
    // Exact equality with the literals shows the conversion rounds 0.1 just as the compiler reads
    // the same literal.
    EXPECT_EQ(NumberText_ToFloat("0.1"), 0.1f);
    EXPECT_EQ(NumberText_ToDouble("0.1"), 0.1);
    // Out of float range, too large gives infinity and too small gives zero, not a failure.
    EXPECT_TRUE(std::isinf(NumberText_ToFloat("1e99")));
    EXPECT_EQ(NumberText_ToFloat("1e-99"), 0.0f);
    EXPECT_EQ(NumberText_Format("%0.3f", 2.5), "2.500");
}

} // namespace
