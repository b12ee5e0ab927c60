// The decimal number at the start of a field's text, as the editor's fields and the Config
// buffer field read it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/shell/number_text.h"

namespace {

TEST(NumberText, ScansOnlyTheDecimalNumberAtTheStart) {
    struct Case {
        const char* text;
        bool found;
        const char* number;
    };
    const Case cases[] = {
        {"2.5", true, "2.5"},    {"  -3e2x", true, "-3e2"}, {"\t+.5", true, "+.5"},
        {"5.", true, "5."},      {"1e", true, "1"},         {"1e+", true, "1"},
        {"7E-1s", true, "7E-1"}, {"0x10", true, "0"},       {"12,5", true, "12"},
        {"inf", false, ""},      {"nan", false, ""},        {"+.", false, ""},
        {"", false, ""},         {" \n", false, ""},        {"-", false, ""},
        {"x1", false, ""},
    };
    for (const Case& c : cases) {
        std::string number = "unchanged";
        EXPECT_EQ(NumberText_ScanDecimal(c.text, &number), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(number, c.number) << c.text;
        }
    }
    std::string number;
    EXPECT_FALSE(NumberText_ScanDecimal(nullptr, &number));
}

TEST(NumberText, ConvertsAsTheCLibraryDoes) {
    EXPECT_EQ(NumberText_ToFloat("0.1"), 0.1f);
    EXPECT_EQ(NumberText_ToDouble("0.1"), 0.1);
    EXPECT_TRUE(std::isinf(NumberText_ToFloat("1e99")));
    EXPECT_EQ(NumberText_ToFloat("1e-99"), 0.0f);
    EXPECT_EQ(NumberText_Format("%0.3f", 2.5), "2.500");
}

} // namespace
