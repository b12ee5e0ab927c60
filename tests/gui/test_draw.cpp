// Drawing layer at pixel level: native colours, fills, the colour key, clipped blits, slots and
// their loaders, presenting into the view widget, lost-surface restore and magnification.
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/draw/draw.h"
#include "gui/view/view_widget.h"
#include "tests/support/test_files.h"

namespace {

// QImage::pixel returns ARGB with alpha in the top byte. Masking to the low 24 bits lets
// expectations be plain 0xRRGGBB values.
constexpr uint32_t kColourBits = 0x00FFFFFF;

// Reads the work surface in its own image pixels, which means scaled pixels once magnification is
// above 1.
uint32_t WorkPixel(int x, int y) {
    return Draw_WorkImage()->pixel(x, y) & kColourBits;
}

uint32_t SlotPixel(int slot, int x, int y) {
    return Draw_SlotImage(slot)->pixel(x, y) & kColourBits;
}

// A colour for source pixel (x, y) that is never black: red = x + 1, green = y + 1.
uint32_t Coded(int x, int y) {
    // Red is at least 1, so no coded pixel equals black, the colour key. Otherwise coded pixels
    // could be skipped by keyed blits. For example, Coded(3, 3) is 0x040440.
    return Draw_NativeColour(DrawRgb(x + 1, y + 1, 0x40));
}

class DrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets a fresh start-up with the temporary folder as the bitmap folder and a 64
        // x 32 work surface.
        ASSERT_TRUE(Draw_Startup(nullptr, folder_.path().c_str()));
        ASSERT_TRUE(Draw_CreateScreen(nullptr, 64, 32, 1));
        // 96 is 0x60, so a grey pixel reads back as 0x606060 throughout these tests.
        grey_ = Draw_NativeColour(DrawRgb(96, 96, 96));
    }
    void TearDown() override { Draw_Shutdown(nullptr); }

    // Slot `slot`: a w x h blank surface whose every pixel says where it comes from.
    void MakeCodedSlot(int slot, int w, int h) {
        // Fills one pixel at a time so that every pixel carries its own coordinates.
        ASSERT_TRUE(Draw_CreateSurface(w, h, slot, 0));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const DrawRect pixel{x, y, x + 1, y + 1};
                Draw_FillSurface(&pixel, Coded(x, y), slot);
            }
        }
    }

    void FillWork(uint32_t colour) {
        // Covers exactly the 64 x 32 work surface. Larger rectangles would be refused whole, as
        // the fill test shows.
        const DrawRect all{0, 0, 64, 32};
        Draw_Fill(&all, colour);
    }

    void WriteBitmap(const std::string& name, const QImage& image) {
        // The file is written as PNG under the bare name with no extension, the same name the
        // loaders are given.
        ASSERT_TRUE(image.save(QString::fromStdString(folder_.File(name)), "PNG"));
    }

    testfiles::TempDir folder_; // the bitmap folder
    uint32_t grey_ = 0;
};

TEST_F(DrawTest, NativeColourIsTheStoredColourBitsAndLeavesPixelZeroAsItWas) {
    const DrawRect corner{0, 0, 1, 1};
    // The corner is set first and checked last, to show that converting colours leaves the work
    // surface's first pixel as it was.
    Draw_Fill(&corner, 0x123456);
    // A native value is the colour as 0xRRGGBB: red in bits 16-23, green in 8-15, blue in 0-7.
    EXPECT_EQ(Draw_NativeColour(DrawRgb(0x11, 0x22, 0x33)), 0x112233u);
    EXPECT_EQ(Draw_NativeColour(DrawRgb(255, 160, 160)), 0xFFA0A0u);
    EXPECT_EQ(Draw_NativeColour(DrawRgb(0, 0, 0)), 0u);
    // The padding byte of the 32-bit word never shows in a native value.
    EXPECT_EQ(Draw_NativeColour(DrawRgb(255, 255, 255)) & ~kColourBits, 0u);
    EXPECT_EQ(WorkPixel(0, 0), 0x123456u);
}

// There is no fixture here, so Shutdown clears any state from earlier tests.
TEST(DrawNoScreen, NativeColourFailsWithoutAWorkSurface) {
    Draw_Shutdown(nullptr);
    // 0xFFFFFFFF is the failure value. It cannot be confused with a real colour because native
    // colours never set the top byte.
    EXPECT_EQ(Draw_NativeColour(DrawRgb(1, 2, 3)), 0xFFFFFFFFu);
    EXPECT_EQ(Draw_WorkImage(), nullptr);
    // Creating a screen before Draw_Startup must fail.
    EXPECT_FALSE(Draw_CreateScreen(nullptr, 10, 10, 1)); // no start-up yet
}

TEST_F(DrawTest, NewScreenIsBlackAndFillsWriteTheValue) {
    // A coarse 7 x 9 step samples the whole surface for black.
    for (int y = 0; y < 32; y += 7)
        for (int x = 0; x < 64; x += 9)
            EXPECT_EQ(WorkPixel(x, y), 0u);
    // Rectangles are {left, top, right, bottom}, with right and bottom excluded. This one covers x
    // 2..4 on row 3 only.
    const DrawRect r{2, 3, 5, 4};
    Draw_Fill(&r, grey_);
    EXPECT_EQ(WorkPixel(2, 3), 0x606060u);
    EXPECT_EQ(WorkPixel(4, 3), 0x606060u);
    EXPECT_EQ(WorkPixel(5, 3), 0u); // right exclusive
    EXPECT_EQ(WorkPixel(2, 4), 0u); // bottom exclusive
    EXPECT_EQ(WorkPixel(1, 3), 0u);
    // The stored pixel keeps the format's padding bits set, so Qt shows it opaque.
    EXPECT_EQ(Draw_WorkImage()->pixel(2, 3), qRgb(96, 96, 96));
}

TEST_F(DrawTest, FillReachingOutsideTheSurfaceDrawsNothing) {
    // The cases cross the left, right, top and bottom edges, then a zero-width rectangle and an
    // upside-down one. Each is refused whole rather than clipped.
    const std::vector<DrawRect> outside = {{-1, 0, 4, 4},  {60, 0, 65, 4}, {0, -2, 4, 4},
                                           {0, 30, 4, 33}, {5, 5, 5, 9},   {5, 9, 8, 5}};
    for (const DrawRect& r : outside) {
        Draw_Fill(&r, grey_);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(WorkPixel(x, y), 0u) << r.left << "," << r.top;
    }
}

TEST_F(DrawTest, FillClippedCutsTheRectangleToTheClip) {
    const DrawRect clip{10, 10, 20, 20};
    const DrawRect r{5, 15, 30, 40};
    // The drawn area is the intersection {10, 15, 20, 20}, and each check probes just inside or
    // outside one of its edges.
    Draw_FillClipped(&clip, &r, grey_);
    EXPECT_EQ(WorkPixel(9, 15), 0u);
    EXPECT_EQ(WorkPixel(10, 15), 0x606060u);
    EXPECT_EQ(WorkPixel(19, 19), 0x606060u);
    EXPECT_EQ(WorkPixel(20, 19), 0u);
    EXPECT_EQ(WorkPixel(15, 14), 0u);
    EXPECT_EQ(WorkPixel(15, 20), 0u);
}

TEST_F(DrawTest, BlitSkipsBlackSourcePixelsAndCopiesEveryOtherColour) {
    ASSERT_TRUE(Draw_CreateSurface(4, 1, 5, 0));
    const uint32_t colours[4] = {0, Draw_NativeColour(DrawRgb(1, 0, 0)),
                                 Draw_NativeColour(DrawRgb(0, 0, 1)),
                                 Draw_NativeColour(DrawRgb(255, 255, 255))};
    for (int x = 0; x < 4; ++x) {
        const DrawRect pixel{x, 0, x + 1, 1};
        Draw_FillSurface(&pixel, colours[x], 5);
    }
    FillWork(grey_);
    const DrawRect source{0, 0, 4, 1};
    // Only an exact 0 is the key. The colours 0x010000 and 0x000001 differ from black by a single
    // bit and must still be drawn.
    Draw_Blit(10, 7, &source, 5);
    EXPECT_EQ(WorkPixel(10, 7), 0x606060u); // black: transparent
    EXPECT_EQ(WorkPixel(11, 7), 0x010000u); // the darkest non-black colours still draw
    EXPECT_EQ(WorkPixel(12, 7), 0x000001u);
    EXPECT_EQ(WorkPixel(13, 7), 0xFFFFFFu);
    EXPECT_EQ(WorkPixel(14, 7), 0x606060u);
}

TEST_F(DrawTest, BlitOutsideTheWorkSurfaceOrFromAnEmptySlotDrawsNothing) {
    // Blits are refused whole, not clipped. At x = 60 or y = 25 the 8 x 8 source overhangs the 64
    // x 32 surface. Slot 6 is empty, 64 lies past the table, and a 9-wide source exceeds the
    // 8-wide slot.
    MakeCodedSlot(5, 8, 8);
    const DrawRect source{0, 0, 8, 8};
    Draw_Blit(-1, 0, &source, 5);
    Draw_Blit(60, 0, &source, 5);
    Draw_Blit(0, 25, &source, 5);
    Draw_Blit(0, 0, &source, 6); // empty slot
    Draw_Blit(0, 0, &source, 64);
    const DrawRect beyond{0, 0, 9, 8}; // outside the slot surface
    Draw_Blit(0, 0, &beyond, 5);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(WorkPixel(x, y), 0u);
}

// One clipped-blit case: where the source is placed, and what part of the work surface should show
// which source pixels.
struct ClipCase {
    const char* what;
    DrawRect clip;
    int x, y;
    DrawRect source;
    // Expected: the destination rectangle drawn and the source pixel at its top-left corner.
    DrawRect drawn;
    // These are the source coordinates expected at drawn.left/top. Further pixels follow one to
    // one.
    int source_x, source_y;
};

TEST_F(DrawTest, BlitClippedCutsTheSourceToTheClipRectangle) {
    MakeCodedSlot(7, 16, 16);
    // Worked "left edge" case: placing at x = -4 cuts four source columns, so drawing starts at x
    // 0 with source x 4 and is 12 wide. In "all sides", source (2, 3) lands at (6, 8). The clip at
    // (10, 10) removes 4 columns and 2 rows, giving source (6, 5).
    const ClipCase cases[] = {
        {.what = "left edge",
         .clip = {0, 0, 64, 32},
         .x = -4,
         .y = 2,
         .source = {0, 0, 16, 16},
         .drawn = {0, 2, 12, 18},
         .source_x = 4,
         .source_y = 0},
        {.what = "right edge",
         .clip = {0, 0, 40, 32},
         .x = 27,
         .y = 2,
         .source = {0, 0, 16, 16},
         .drawn = {27, 2, 40, 18},
         .source_x = 0,
         .source_y = 0},
        {.what = "top edge",
         .clip = {0, 5, 64, 32},
         .x = 3,
         .y = 1,
         .source = {0, 0, 16, 16},
         .drawn = {3, 5, 19, 17},
         .source_x = 0,
         .source_y = 4},
        {.what = "bottom edge",
         .clip = {0, 0, 64, 20},
         .x = 3,
         .y = 10,
         .source = {0, 0, 16, 16},
         .drawn = {3, 10, 19, 20},
         .source_x = 0,
         .source_y = 0},
        {.what = "all sides",
         .clip = {10, 10, 16, 14},
         .x = 6,
         .y = 8,
         .source = {2, 3, 16, 16},
         .drawn = {10, 10, 16, 14},
         .source_x = 6,
         .source_y = 5},
        {.what = "inside",
         .clip = {0, 0, 64, 32},
         .x = 20,
         .y = 4,
         .source = {3, 2, 9, 7},
         .drawn = {20, 4, 26, 9},
         .source_x = 3,
         .source_y = 2},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The work surface is cleared to black for each case so no earlier case's pixels remain.
        FillWork(0);
        Draw_BlitClipped(&c.clip, c.x, c.y, &c.source, 7);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool in = x >= c.drawn.left && x < c.drawn.right && y >= c.drawn.top &&
                                y < c.drawn.bottom;
                const uint32_t expected =
                    in ? Coded(c.source_x + x - c.drawn.left, c.source_y + y - c.drawn.top) : 0;
                ASSERT_EQ(WorkPixel(x, y), expected) << "at " << x << "," << y;
            }
        }
    }
}

TEST_F(DrawTest, BlitClippedEntirelyOutsideTheClipDrawsNothing) {
    MakeCodedSlot(7, 16, 16);
    const DrawRect clip{20, 0, 40, 32};
    const DrawRect source{0, 0, 16, 16};
    // A source fully left or right of the clip must draw nothing, even though both positions lie
    // on the work surface.
    Draw_BlitClipped(&clip, 0, 0, &source, 7);  // left of the clip
    Draw_BlitClipped(&clip, 45, 0, &source, 7); // right of it
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(WorkPixel(x, y), 0u);
}

TEST_F(DrawTest, BlitToSurfaceIsKeyedAndSaveScreenCopiesEverything) {
    MakeCodedSlot(7, 4, 4);
    ASSERT_TRUE(Draw_CreateSurface(8, 8, 9, 0));
    const DrawRect all{0, 0, 8, 8};
    Draw_FillSurface(&all, grey_, 9);
    const DrawRect hole{1, 1, 2, 2};
    // A black pixel is punched into the source at (1, 1). It lands at (3, 4) in slot 9 and must
    // leave the grey there.
    Draw_FillSurface(&hole, 0, 7);
    const DrawRect source{0, 0, 4, 4};
    // Slot 7 is copied into slot 9 with its top-left at (2, 3), keyed like Draw_Blit. Source (3,
    // 3) therefore lands at (5, 6).
    Draw_BlitToSurface(2, 3, &source, 9, 7);
    EXPECT_EQ(SlotPixel(9, 2, 3), Coded(0, 0));
    EXPECT_EQ(SlotPixel(9, 3, 4), 0x606060u); // the black source pixel left it
    EXPECT_EQ(SlotPixel(9, 5, 6), Coded(3, 3));
    EXPECT_EQ(SlotPixel(9, 6, 6), 0x606060u);

    ASSERT_TRUE(Draw_CreateSurface(64, 32, 10, 0));
    Draw_FillSurface(&all, grey_, 10);
    const DrawRect spot{5, 6, 7, 8};
    Draw_Fill(&spot, Coded(1, 1));
    // Unlike the blits, SaveScreen copies the whole work surface without the key, so black
    // overwrites slot 10's grey.
    Draw_SaveScreen(10);
    EXPECT_EQ(SlotPixel(10, 0, 0), 0u); // black copied too: no key
    EXPECT_EQ(SlotPixel(10, 5, 6), Coded(1, 1));
    EXPECT_EQ(SlotPixel(10, 7, 7), 0u);
}

TEST_F(DrawTest, LoadingIntoAnOccupiedSlotFailsAndKeepsTheFirstSurface) {
    ASSERT_TRUE(Draw_LoadBitmap("BMP_TENKEY", 15, 0));
    const QImage first = *Draw_SlotImage(15);
    // Any load or create into an occupied slot fails, and the image already there stays unchanged.
    EXPECT_FALSE(Draw_LoadBitmap("BMP_TENKEY", 15, 0));
    EXPECT_FALSE(Draw_LoadBitmap("BMP_SCROLL_H", 15, 0));
    EXPECT_FALSE(Draw_CreateSurface(4, 4, 15, 0));
    ASSERT_NE(Draw_SlotImage(15), nullptr);
    EXPECT_EQ(*Draw_SlotImage(15), first);
    // The digit cells hold bright pixels and the sheet has the size the view relies on.
    EXPECT_GE(first.width(), 136);
    EXPECT_GE(first.height(), 104);
}

TEST_F(DrawTest, ResourceBitmapsLoadWithTheirOwnSize) {
    ASSERT_TRUE(Draw_LoadBitmap("BMP_SCROLL_H", 3, 0));
    ASSERT_TRUE(Draw_LoadBitmap("BMP_SCROLL_V", 4, 0));
    ASSERT_TRUE(Draw_LoadBitmap("BMP_SYMBOL", 8, 0));
    EXPECT_EQ(Draw_SlotImage(3)->size(), QSize(200, 64));
    EXPECT_EQ(Draw_SlotImage(4)->size(), QSize(64, 200));
    const QImage resource(":/bitmaps/BMP_SCROLL_H.png");
    // Both images are converted to RGB32 before comparing, so differences in storage format alone
    // cannot fail the check.
    EXPECT_EQ(Draw_SlotImage(3)->convertToFormat(QImage::Format_RGB32),
              resource.convertToFormat(QImage::Format_RGB32));
    // An unknown resource name fails and leaves the slot empty.
    EXPECT_FALSE(Draw_LoadBitmap("BMP_MISSING", 9, 0));
    EXPECT_EQ(Draw_SlotImage(9), nullptr);
}

TEST_F(DrawTest, NamesOfFifteenCharactersAreRefused) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    // The 14-character name is accepted and the 15-character one refused. The limit applies to
    // file loads, reloads and resource names alike.
    WriteBitmap("ABCDEFGHIJKLMN", image);  // 14 characters
    WriteBitmap("ABCDEFGHIJKLMNO", image); // 15 characters
    EXPECT_FALSE(Draw_LoadBitmapFile("ABCDEFGHIJKLMNO", 20, 0));
    EXPECT_EQ(Draw_SlotImage(20), nullptr);
    ASSERT_TRUE(Draw_LoadBitmapFile("ABCDEFGHIJKLMN", 20, 0));
    EXPECT_EQ(Draw_SlotImage(20)->size(), QSize(3, 2));
    // qRgb(10, 20, 30) reads back as 0x0A141E, so the file's pixels are stored unchanged.
    EXPECT_EQ(SlotPixel(20, 2, 1), 0x0A141Eu);
    EXPECT_FALSE(Draw_ReloadBitmapFile("ABCDEFGHIJKLMNO", 20));
    EXPECT_FALSE(Draw_LoadBitmap("BMP_TENKEY_ABCD", 21, 0)); // 15 characters
}

TEST_F(DrawTest, SlotNumbersOutsideTheTableAreRefused) {
    // Valid slots are 0 to 63. Both ends are refused just outside, and 63 is accepted.
    EXPECT_FALSE(Draw_LoadBitmap("BMP_TENKEY", -1, 0));
    EXPECT_FALSE(Draw_LoadBitmap("BMP_TENKEY", 64, 0));
    EXPECT_FALSE(Draw_CreateSurface(4, 4, 64, 0));
    // A zero-width surface is refused even in a valid, empty slot.
    EXPECT_FALSE(Draw_CreateSurface(0, 4, 1, 0));
    EXPECT_EQ(Draw_SlotImage(64), nullptr);
    Draw_ReleaseSurface(-1); // nothing to do, nothing breaks
    EXPECT_TRUE(Draw_CreateSurface(4, 4, 63, 0));
    // Releasing a slot empties it, and the same slot then accepts a new surface.
    Draw_ReleaseSurface(63);
    EXPECT_EQ(Draw_SlotImage(63), nullptr);
    EXPECT_TRUE(Draw_CreateSurface(4, 4, 63, 0)); // an emptied slot takes a surface again
}

TEST_F(DrawTest, ReloadNeedsAnOccupiedSlotAndKeepsTheSurfaceSize) {
    // Reloading needs a surface already in the slot. It then draws into that surface at the
    // surface's size rather than resizing to the bitmap.
    EXPECT_FALSE(Draw_ReloadBitmap("BMP_SYMBOL", 30));
    ASSERT_TRUE(Draw_CreateSurface(20, 10, 30, 0));
    ASSERT_TRUE(Draw_ReloadBitmap("BMP_SYMBOL", 30));
    EXPECT_EQ(Draw_SlotImage(30)->size(), QSize(20, 10));
    const QImage symbol = QImage(":/bitmaps/BMP_SYMBOL.png").convertToFormat(QImage::Format_RGB32);
    // Pixel (6, 8) lies inside the 20 x 10 surface, so it must match the resource bitmap at the
    // same place.
    EXPECT_EQ(SlotPixel(30, 6, 8), symbol.pixel(6, 8) & kColourBits);
}

TEST_F(DrawTest, PresentRepaintsTheViewWidgetWithTheTopLeftOfTheWorkSurface) {
    ViewWidget widget;
    widget.resize(40, 20);
    FillWork(grey_);
    // The spot covers (39..40, 19..20). Only its (39, 19) pixel falls inside the 40 x 20 widget,
    // which shows the work surface's top-left.
    const DrawRect spot{39, 19, 41, 21};
    Draw_Fill(&spot, Draw_NativeColour(DrawRgb(255, 0, 0)));
    ASSERT_TRUE(Draw_Present(&widget));
    const QImage shown = widget.grab().toImage();
    ASSERT_EQ(shown.size(), QSize(40, 20));
    EXPECT_EQ(shown.pixel(0, 0) & kColourBits, 0x606060u);
    EXPECT_EQ(shown.pixel(39, 19) & kColourBits, 0xFF0000u);
    EXPECT_EQ(shown.pixel(38, 19) & kColourBits, 0x606060u);

    // A client larger than the work surface shows black beyond it.
    widget.resize(70, 20);
    // Widened to 70, the widget shows the grey work surface up to x 63 and black from x 64.
    const QImage wider = widget.grab().toImage();
    EXPECT_EQ(wider.pixel(63, 0) & kColourBits, 0x606060u);
    EXPECT_EQ(wider.pixel(64, 0) & kColourBits, 0u);
}

TEST(DrawNoScreen, PresentFailsBeforeStartUp) {
    Draw_Shutdown(nullptr);
    ViewWidget widget;
    EXPECT_FALSE(Draw_Present(&widget));
}

TEST_F(DrawTest, LostSurfacesAreRestoredByKindAtTheNextPresent) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(qRgb(0, 200, 0));
    WriteBitmap("GREEN", image);
    ASSERT_TRUE(Draw_LoadBitmap("BMP_TENKEY", 15, 0));
    ASSERT_TRUE(Draw_LoadBitmapFile("GREEN", 20, 0));
    ASSERT_TRUE(Draw_CreateSurface(8, 8, 0, 0));
    // The last argument 1 marks system memory, whose content must survive a loss. Slot 0 is an
    // ordinary blank surface.
    ASSERT_TRUE(Draw_CreateSurface(8, 8, 1, 1)); // system memory: restored, not redrawn
    const QImage tenkey = *Draw_SlotImage(15);
    const uint32_t white = Draw_NativeColour(DrawRgb(255, 255, 255));
    const DrawRect cells{0, 0, 8, 8};
    for (int slot : {15, 20})
        Draw_FillSurface(&cells, white, slot);
    for (int slot : {0, 1})
        Draw_FillSurface(&cells, white, slot);
    ASSERT_NE(*Draw_SlotImage(15), tenkey);

    // Before anything is marked lost, restoring finds nothing and returns 0.
    EXPECT_EQ(Draw_RestoreLost(), 0); // nothing lost yet
    Draw_MarkLost();
    ViewWidget widget;
    widget.resize(16, 16);
    // Presenting restores lost surfaces by kind: resource and file bitmaps are drawn again, blank
    // surfaces come back black, and system-memory content is kept.
    ASSERT_TRUE(Draw_Present(&widget));
    EXPECT_EQ(*Draw_SlotImage(15), tenkey);    // resource bitmap drawn again
    EXPECT_EQ(SlotPixel(20, 3, 3), 0x00C800u); // file bitmap drawn again
    EXPECT_EQ(SlotPixel(0, 3, 3), 0u);         // blank surface comes back black
    EXPECT_EQ(SlotPixel(1, 3, 3), 0xFFFFFFu);  // system memory content kept
    EXPECT_EQ(Draw_RestoreLost(), 0);          // all restored once

    // Primary, work surface and the four slots.
    Draw_MarkLost();
    // Six restores: the primary, the work surface, and slots 15, 20, 0 and 1.
    EXPECT_EQ(Draw_RestoreLost(), 6);
}

TEST_F(DrawTest, MagnificationScalesSurfacesAndRectangles) {
    MakeCodedSlot(7, 4, 4);
    ASSERT_TRUE(Draw_LoadBitmap("BMP_SYMBOL", 8, 0));
    // Rebuilding at magnification 2 doubles every surface. The work surface becomes 128 x 64.
    ASSERT_TRUE(Draw_Rebuild(nullptr, 2));
    EXPECT_EQ(Draw_Magnification(), 2);
    EXPECT_EQ(Draw_WorkImage()->size(), QSize(128, 64));
    EXPECT_EQ(Draw_SlotImage(7)->size(), QSize(8, 8)); // re-created blank (black)
    EXPECT_EQ(SlotPixel(7, 5, 5), 0u);
    // Loaded bitmaps are drawn again at double size, so the symbol sheet, 128 x 16 at
    // magnification 1, becomes 256 x 32.
    ASSERT_EQ(Draw_SlotImage(8)->size(), QSize(256, 32)); // bitmap drawn at twice the size
    const QImage symbol = QImage(":/bitmaps/BMP_SYMBOL.png").convertToFormat(QImage::Format_RGB32);
    // Source pixel (6, 8) becomes a 2 x 2 block at (12..13, 16..17), so (13, 16) must match it.
    EXPECT_EQ(SlotPixel(8, 2 * 6 + 1, 2 * 8), symbol.pixel(6, 8) & kColourBits);

    // Rectangles stay in unscaled coordinates. {1, 1, 2, 3} fills work pixels x 2..3 and y 2..5,
    // as the edge probes check.
    const DrawRect r{1, 1, 2, 3};
    Draw_Fill(&r, grey_);
    EXPECT_EQ(WorkPixel(1, 2), 0u);
    EXPECT_EQ(WorkPixel(2, 2), 0x606060u);
    EXPECT_EQ(WorkPixel(3, 5), 0x606060u);
    EXPECT_EQ(WorkPixel(4, 5), 0u);
    EXPECT_EQ(WorkPixel(3, 6), 0u);

    const DrawRect cell{0, 0, 16, 16}; // the play symbol: green triangle
    // Position (10, 10) scales to (20, 20). The cell's pixel (6, 8) lands at (33, 36).
    Draw_Blit(10, 10, &cell, 8);
    EXPECT_EQ(WorkPixel(20 + 2 * 6 + 1, 20 + 2 * 8), symbol.pixel(6, 8) & kColourBits);
    EXPECT_EQ(WorkPixel(20, 20), 0u); // black corner of the cell skipped
}

TEST_F(DrawTest, TextIsDrawnInTheGivenColourOnATransparentBackground) {
    FillWork(grey_);
    ASSERT_TRUE(Draw_CreateFont(nullptr, 6, 12));
    // The box checked below is deliberately loose. It only proves the text starts at (2, 2) and
    // stays near there.
    Draw_Text(2, 2, "88", DrawRgb(255, 255, 0));
    int yellow = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t p = WorkPixel(x, y);
            if (p == 0xFFFF00u) {
                ++yellow;
                EXPECT_TRUE(x >= 2 && x < 40 && y >= 2 && y < 18) << x << "," << y;
            } else {
                // Every pixel that is not text colour must still be grey, so glyphs draw no
                // background.
                EXPECT_EQ(p, 0x606060u) << x << "," << y;
            }
        }
    }
    // More than ten yellow pixels shows the glyphs were actually drawn, not just a stray pixel.
    EXPECT_GT(yellow, 10);
    Draw_DeleteFont();
    FillWork(grey_);
    // After Draw_DeleteFont there is no font, and Draw_Text leaves the surface untouched.
    Draw_Text(2, 2, "88", DrawRgb(255, 255, 0)); // no font: nothing
    EXPECT_EQ(WorkPixel(5, 8), 0x606060u);
}

} // namespace
