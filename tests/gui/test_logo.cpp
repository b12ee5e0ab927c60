// The start-up logo: slot 0 holds the 128 x 16 wordmark in three colours, white letters with a
// blue fringe at their sides, blitted to the centre of a cleared work surface.
#include <QImage>
#include <gtest/gtest.h>

#include "gui/draw/draw.h"
#include "gui/shell/logo.h"

namespace {

constexpr uint32_t kBlack = 0x000000, kWhite = 0xF0F0F0, kBlue = 0x0000F0;

class LogoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Draw_Startup(nullptr, nullptr));
        ASSERT_TRUE(Draw_CreateScreen(nullptr, 400, 272, 1));
        const DrawRect all{0, 0, 400, 272};
        Draw_Fill(&all, Draw_NativeColour(DrawRgb(96, 96, 96)));
    }
    void TearDown() override { Draw_Shutdown(nullptr); }
};

uint32_t At(const QImage& image, int x, int y) {
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST_F(LogoTest, SlotZeroHoldsWhiteLettersWithBlueFringes) {
    Logo_Draw(320, 272);
    const QImage* logo = Draw_SlotImage(0);
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->size(), QSize(128, 16));
    int white = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 128; ++x) {
            const uint32_t p = At(*logo, x, y);
            ASSERT_TRUE(p == kBlack || p == kWhite || p == kBlue) << x << "," << y;
            if (p == kWhite) {
                ++white;
                // Every white run ends in a blue fringe two pixels wide on both sides (or
                // one pixel where the next white run begins).
                if (At(*logo, x - 1, y) != kWhite) {
                    EXPECT_EQ(At(*logo, x - 1, y), kBlue) << x << "," << y;
                    EXPECT_NE(At(*logo, x - 2, y), kBlack) << x << "," << y;
                }
                if (At(*logo, x + 1, y) != kWhite) {
                    EXPECT_EQ(At(*logo, x + 1, y), kBlue) << x << "," << y;
                    EXPECT_NE(At(*logo, x + 2, y), kBlack) << x << "," << y;
                }
            }
            if (p == kBlue) {
                // Blue only beside white in the same row, never above or below it alone.
                bool near_white = false;
                for (int d = -2; d <= 2; ++d)
                    if (x + d >= 0 && x + d < 128 && At(*logo, x + d, y) == kWhite)
                        near_white = true;
                EXPECT_TRUE(near_white) << x << "," << y;
            }
        }
    }
    EXPECT_GT(white, 300); // a wordmark, not a speck
}

TEST_F(LogoTest, LogoIsBlittedToTheCentreOfTheClearedClientArea) {
    Logo_Draw(320, 272);
    const QImage* work = Draw_WorkImage();
    const QImage* logo = Draw_SlotImage(0);
    const int left = 320 / 2 - 64, top = 272 / 2 - 8;
    for (int y = 0; y < 272; ++y) {
        for (int x = 0; x < 400; ++x) {
            const bool in = x >= left && x < left + 128 && y >= top && y < top + 16;
            const uint32_t expected = in ? At(*logo, x - left, y - top) : kBlack;
            ASSERT_EQ(At(*work, x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(LogoTest, DrawingTheLogoAgainReusesSlotZero) {
    Logo_Draw(320, 272);
    const QImage first = *Draw_SlotImage(0);
    Logo_Draw(200, 100);
    EXPECT_EQ(*Draw_SlotImage(0), first);
    EXPECT_EQ(At(*Draw_WorkImage(), 100 - 64 + 5, 50 - 8 + 10), At(first, 5, 10));
}

} // namespace
