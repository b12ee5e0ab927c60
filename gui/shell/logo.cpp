#include "gui/shell/logo.h"

#include <QImage>

#include "gui/draw/draw.h"

namespace {

constexpr int32_t kLogoSlot = 0;
constexpr int32_t kLogoWidth = 128;
constexpr int32_t kLogoHeight = 16;

// The wordmark in the 128 x 16 cell: "murmel" in block letters (x-height rows 4 to 14) and a
// noise burst of 16 one-pixel bars after it. Each rectangle gets a blue fringe 2 pixels wide
// on its left and right, so every rectangle keeps 2 pixels clear of the cell's sides.
constexpr DrawRect kLogoRects[39] = {
    // m
    {3, 4, 6, 15},
    {6, 4, 10, 6},
    {9, 5, 12, 15},
    {12, 4, 16, 6},
    {15, 5, 18, 15},
    // u
    {22, 4, 25, 14},
    {23, 13, 31, 15},
    {29, 4, 32, 15},
    // r
    {36, 4, 39, 15},
    {39, 4, 43, 6},
    {42, 5, 44, 8},
    // m
    {48, 4, 51, 15},
    {51, 4, 55, 6},
    {54, 5, 57, 15},
    {57, 4, 61, 6},
    {60, 5, 63, 15},
    // e
    {67, 5, 70, 14},
    {68, 4, 76, 6},
    {74, 5, 77, 10},
    {70, 9, 77, 11},
    {68, 13, 76, 15},
    // l
    {81, 0, 84, 14},
    {82, 13, 87, 15},
    // the noise burst
    {94, 7, 95, 9},
    {96, 6, 97, 10},
    {98, 6, 99, 9},
    {100, 5, 101, 11},
    {102, 5, 103, 10},
    {104, 3, 105, 12},
    {106, 4, 107, 11},
    {108, 2, 109, 14},
    {110, 4, 111, 12},
    {112, 3, 113, 13},
    {114, 5, 115, 11},
    {116, 4, 117, 11},
    {118, 6, 119, 10},
    {120, 5, 121, 10},
    {122, 6, 123, 9},
    {124, 7, 125, 9},
};

} // namespace

void Logo_Draw(int32_t client_width, int32_t client_height) {
    const QImage* work = Draw_WorkImage();
    if (work != nullptr) {
        const int32_t m = Draw_Magnification();
        const DrawRect whole{0, 0, work->width() / m, work->height() / m};
        Draw_Fill(&whole, 0);
    }
    const uint32_t black = Draw_NativeColour(DrawRgb(0, 0, 0));
    const uint32_t white = Draw_NativeColour(DrawRgb(240, 240, 240));
    const uint32_t blue = Draw_NativeColour(DrawRgb(0, 0, 240));
    Draw_CreateSurface(kLogoWidth, kLogoHeight, kLogoSlot, 0);
    const DrawRect cell{0, 0, kLogoWidth, kLogoHeight};
    Draw_FillSurface(&cell, black, kLogoSlot);
    for (const DrawRect& r : kLogoRects) {
        const DrawRect fringe{r.left - 2, r.top, r.right + 2, r.bottom};
        Draw_FillSurface(&fringe, blue, kLogoSlot);
    }
    for (const DrawRect& r : kLogoRects)
        Draw_FillSurface(&r, white, kLogoSlot);
    Draw_Blit(client_width / 2 - kLogoWidth / 2, client_height / 2 - kLogoHeight / 2, &cell,
              kLogoSlot);
}
