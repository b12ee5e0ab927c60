// make_artwork: draws every bitmap and icon of the program and writes them as PNG files.
//
//   make_artwork FOLDER
//
// writes FOLDER/bitmaps/BMP_*.png, FOLDER/icons/ICON_*.png, FOLDER/icons/0.png and
// FOLDER/icons/hicolor/SIZExSIZE/apps/murmelnoise.png. Run it with the resources folder to
// regenerate the committed files.
//
//   pixel helpers       fills, single pixels, pixel-art rows with a palette
//   glyphs              5 x 7 letters and digits with a shadow (BMP_TENKEY)
//   scroll bar          arrow buttons, track and thumb textures (BMP_SCROLL_H, BMP_SCROLL_V)
//   symbols             BMP_SYMBOL
//   icons               file kinds, tab icons, the application icon
//
// Bitmaps are opaque RGB: black (0, 0, 0) is the drawing layer's transparent colour, so every
// pixel meant to show is kept away from pure black. Icons carry an alpha channel. Everything is
// drawn pixel by pixel or with aligned rectangles, so the output is the same on every run; only
// the corners of the large application icons are antialiased.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- pixel helpers -----------------------------------------------------------------------

void Fill(QImage* image, int x, int y, int w, int h, QRgb colour) {
    // Fills the w x h rectangle whose top-left pixel is (x, y), one setPixel per pixel, row by
    // row; a zero or negative width or height draws nothing because the loops never run. Example:
    // Fill(image, 1, 1, 14, 1, c) colours row 1 from column 1 to column 14.
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            image->setPixel(column, row, colour);
}

// Single-pixel write shared by Art, Glyph, the triangle in Button and the bar textures, so every
// drawing path goes through the same call.
void Put(QImage* image, int x, int y, QRgb colour) {
    image->setPixel(x, y, colour);
}

using Palette = std::map<char, QRgb>;

// Rows of characters, one per pixel; '.' (or any character missing from the palette) is left
// as it is.
void Art(QImage* image, int x, int y, const std::vector<const char*>& rows,
         const Palette& palette) {
    // Each row is read up to its terminating null, so rows may have different lengths; the row
    // index is size_t and is turned into an int only for the y coordinate. Example: with the
    // symbol palette, 'g' at row 1, column 4 of the first symbol sets pixel (4, 1) to qRgb(110,
    // 220, 120), while '.' is in no palette here and keeps the background.
    for (size_t row = 0; row < rows.size(); ++row) {
        for (int column = 0; rows[row][column] != '\0'; ++column) {
            const auto found = palette.find(rows[row][column]);
            if (found != palette.end()) Put(image, x + column, y + int(row), found->second);
        }
    }
}

// RGB32 image pre-filled with pure black, the drawing layer's transparent colour, so every pixel
// that no later step paints reads as transparent.
QImage Opaque(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    return image;
}

// ARGB32 image pre-filled with alpha 0; qRgb colours carry alpha 255, so after Art or QPainter
// only the painted pixels are visible.
QImage Clear(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 0));
    return image;
}

// The parent folder is made first: section('/', 0, -2) drops the last path component, so
// ".../icons/hicolor/48x48/apps/murmelnoise.png" creates ".../icons/hicolor/48x48/apps". A failed
// write is reported and returned rather than ending the program, so main can still write the
// remaining files.
bool Save(const QImage& image, const QString& path) {
    QDir().mkpath(path.section('/', 0, -2));
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "make_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// ---- glyphs ------------------------------------------------------------------------------

// 5 x 7 glyphs, '#' set.
const std::map<char, std::vector<const char*>>& Glyphs() {
    // Built once on the first call as a function-local static and handed out by reference. Each
    // entry must keep exactly 7 strings of 5 characters, because Glyph reads rows 0 to 6 and
    // columns 0 to 4 without checking lengths.
    static const std::map<char, std::vector<const char*>> glyphs = {
        {'0', {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "}},
        {'1', {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'2', {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"}},
        {'3', {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "}},
        {'4', {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "}},
        {'5', {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "}},
        {'6', {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "}},
        {'7', {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "}},
        {'8', {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "}},
        {'9', {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "}},
        {'-', {"     ", "     ", "     ", "#####", "     ", "     ", "     "}},
        {'+', {"     ", "  #  ", "  #  ", "#####", "  #  ", "  #  ", "     "}},
        {'.', {"     ", "     ", "     ", "     ", "     ", " ##  ", " ##  "}},
        {':', {"     ", " ##  ", " ##  ", "     ", " ##  ", " ##  ", "     "}},
        {'/', {"    #", "    #", "   # ", "  #  ", " #   ", "#    ", "#    "}},
        {'%', {"##  #", "##  #", "   # ", "  #  ", " #   ", "#  ##", "#  ##"}},
        {'=', {"     ", "     ", "#####", "     ", "#####", "     ", "     "}},
        {'A', {" ### ", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'B', {"#### ", "#   #", "#   #", "#### ", "#   #", "#   #", "#### "}},
        {'C', {" ### ", "#   #", "#    ", "#    ", "#    ", "#   #", " ### "}},
        {'D', {"###  ", "#  # ", "#   #", "#   #", "#   #", "#  # ", "###  "}},
        {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
        {'F', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#    "}},
        {'G', {" ### ", "#   #", "#    ", "# ###", "#   #", "#   #", " ####"}},
        {'H', {"#   #", "#   #", "#   #", "#####", "#   #", "#   #", "#   #"}},
        {'I', {" ### ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "}},
        {'J', {"  ###", "   # ", "   # ", "   # ", "   # ", "#  # ", " ##  "}},
        {'K', {"#   #", "#  # ", "# #  ", "##   ", "# #  ", "#  # ", "#   #"}},
        {'L', {"#    ", "#    ", "#    ", "#    ", "#    ", "#    ", "#####"}},
        {'M', {"#   #", "## ##", "# # #", "# # #", "#   #", "#   #", "#   #"}},
        {'N', {"#   #", "#   #", "##  #", "# # #", "#  ##", "#   #", "#   #"}},
        {'O', {" ### ", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'P', {"#### ", "#   #", "#   #", "#### ", "#    ", "#    ", "#    "}},
        {'Q', {" ### ", "#   #", "#   #", "#   #", "# # #", "#  # ", " ## #"}},
        {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
        {'S', {" ####", "#    ", "#    ", " ### ", "    #", "    #", "#### "}},
        {'T', {"#####", "  #  ", "  #  ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'U', {"#   #", "#   #", "#   #", "#   #", "#   #", "#   #", " ### "}},
        {'V', {"#   #", "#   #", "#   #", "#   #", "#   #", " # # ", "  #  "}},
        {'W', {"#   #", "#   #", "#   #", "# # #", "# # #", "# # #", " # # "}},
        {'X', {"#   #", "#   #", " # # ", "  #  ", " # # ", "#   #", "#   #"}},
        {'Y', {"#   #", "#   #", " # # ", "  #  ", "  #  ", "  #  ", "  #  "}},
        {'Z', {"#####", "    #", "   # ", "  #  ", " #   ", "#    ", "#####"}},
    };
    return glyphs;
}

// Near-black shadow one pixel right and below every glyph pixel, so the bright glyphs stay
// legible on the light waveform as well as on the grey background.
constexpr QRgb kShadow = qRgb(20, 22, 30);

// Draws a glyph with its top-left pixel at (x, y); returns the glyph's width.
int Glyph(QImage* image, int x, int y, char c, QRgb colour) {
    // at() throws std::out_of_range for a character missing from the table, such as a lower-case
    // letter or a space, so callers pass only digits, capitals and the listed signs.
    const auto& rows = Glyphs().at(c);
    int width = 0;
    // All shadow pixels go down in pass 0 before any glyph pixel in pass 1, so a shadow falling on
    // a lit pixel of the same glyph (for example inside the bar of 'E') is painted over again by
    // the glyph colour.
    for (int pass = 0; pass < 2; ++pass) {
        for (int row = 0; row < 7; ++row) {
            for (int column = 0; column < 5; ++column) {
                if (rows[row][column] != '#') continue;
                if (pass == 0) Put(image, x + column + 1, y + row + 1, kShadow);
                if (pass == 1) Put(image, x + column, y + row, colour);
                // The width is the rightmost lit column plus one, not counting the shadow: 'F',
                // 'P' and 'S' give 5, while '.' and ':' light only columns 1 and 2 and give 3.
                // Both passes compute the same value.
                width = std::max(width, column + 1);
            }
        }
    }
    return width;
}

// The glyph sheet, 160 x 104 in 8 x 8 cells. Row y = 96 is the one the program draws from:
// digits 0 to 9 at x = 8d, the minus sign at x = 80 and the label "FPS:" (24 x 8) at x = 112.
// The rows above hold the letters and the digits in other colours.
QImage Tenkey() {
    // 160 x 104 is 20 cells across and 13 cells down.
    QImage image = Opaque(160, 104);
    const QRgb white = qRgb(250, 250, 236);
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ+-.:/%=";
    // The 33 characters fill cell row 0 (i = 0 to 19) and the first 13 cells of row 1. The +1
    // leaves column 0 of each cell empty, and glyph plus shadow occupy columns 1 to 6 and rows 0
    // to 7, so nothing spills into the next cell. Example: 'V' has i = 21, so it is drawn at x =
    // 9, y = 8.
    for (int i = 0; letters[i] != '\0'; ++i)
        Glyph(&image, 8 * (i % 20) + 1, 8 * (i / 20), letters[i], white);
    // One tint per cell row: tint t draws the eleven characters of digits at y = 16 + 8t, from y =
    // 16 to y = 88, just above the white row at 96.
    const QRgb tints[] = {qRgb(255, 236, 120), qRgb(140, 236, 140), qRgb(130, 220, 255),
                          qRgb(255, 176, 96),  qRgb(255, 128, 128), qRgb(200, 160, 255),
                          qRgb(200, 200, 208), qRgb(120, 160, 255), qRgb(255, 150, 220),
                          qRgb(180, 255, 220)};
    const char* digits = "0123456789-";
    for (int tint = 0; tint < 10; ++tint)
        for (int i = 0; digits[i] != '\0'; ++i)
            Glyph(&image, 8 * i + 1, 16 + 8 * tint, digits[i], tints[tint]);
    // Digit d lands at x = 8d + 1 and the minus sign, index 10, at x = 81, each one column inside
    // its 8-pixel cell.
    for (int i = 0; digits[i] != '\0'; ++i)
        Glyph(&image, 8 * i + 1, 96, digits[i], white);
    // Advancing by width + 1 gives F at 113, P at 119 and S at 125. S ends at column 129 with its
    // shadow at 130; the colon, placed at x - 1 = 130, lights columns 131 and 132 with its shadow
    // at 133, which keeps the whole label inside x = 112 to 135.
    int x = 113;
    for (const char c : std::string("FPS"))
        x += Glyph(&image, x, 96, c, white) + 1;
    Glyph(&image, x - 1, 96, ':', white);
    return image;
}

// ---- scroll bar --------------------------------------------------------------------------

struct ButtonLook {
    // face fills the inside, light and shade are the two bevel colours, and mark colours the
    // triangle; look 0 has mark 0, but its arrow is false, so that black is never drawn.
    QRgb face, light, shade, mark;
    bool arrow;   // looks 1 and 2 show the triangle
    bool pressed; // look 2: bevel turned round, triangle one pixel down and right
};

// Look k is drawn in the 16-pixel band at y = 16k by ScrollBitmap; looks 1 and 2 also give the
// face and bevel colours of the two thumb textures through ThumbColour.
const ButtonLook kLooks[3] = {
    {qRgb(86, 90, 102), qRgb(112, 116, 128), qRgb(62, 66, 78), 0, false, false},
    {qRgb(112, 124, 156), qRgb(164, 176, 208), qRgb(74, 82, 108), qRgb(238, 242, 252), true, false},
    {qRgb(166, 180, 220), qRgb(204, 214, 242), qRgb(128, 140, 178), qRgb(26, 34, 70), true, true},
};
// One-pixel outline of each button, and the colour of the first and last pixel across the track
// and thumb textures.
constexpr QRgb kBorder = qRgb(22, 24, 32);

enum class Direction { Left, Right, Up, Down };

// A 16 x 16 button at (x, y) with an optional triangle pointing in `direction`.
void Button(QImage* image, int x, int y, const ButtonLook& look, Direction direction) {
    // The steps are ordered: the border fills the whole 16 x 16, the face covers the inner 14 x
    // 14, then the bevel lines overwrite the face's edge. Because the bottom-right lines come
    // last, the two corner pixels (x+1, y+14) and (x+14, y+1) end up in the bottom_right colour.
    Fill(image, x, y, 16, 16, kBorder);
    // A pressed look swaps light and shade, so the bevel shows light on the bottom and right edges
    // and the button looks sunk.
    const QRgb top_left = look.pressed ? look.shade : look.light;
    const QRgb bottom_right = look.pressed ? look.light : look.shade;
    Fill(image, x + 1, y + 1, 14, 14, look.face);
    Fill(image, x + 1, y + 1, 14, 1, top_left);
    Fill(image, x + 1, y + 1, 1, 14, top_left);
    Fill(image, x + 1, y + 14, 14, 1, bottom_right);
    Fill(image, x + 14, y + 1, 1, 14, bottom_right);
    if (!look.arrow) return;
    // Triangle: 4 columns from the tip, 2, 4, 6 and 8 pixels across, centred on the button.
    const int shift = look.pressed ? 1 : 0;
    // half[step] is half the width of the triangle at each step. Across runs from 8 - half to 8 +
    // half - 1, so step 0, the tip, covers pixels 7 and 8, and step 3 covers 4 to 11. Along the
    // pointing axis, Left places the tip at 6 and the base at 9, and Right mirrors that to 9 and
    // 6. With the pressed shift the extreme pixel is at 12, still inside the face.
    const int half[4] = {1, 2, 3, 4};
    for (int step = 0; step < 4; ++step) {
        for (int across = 8 - half[step]; across < 8 + half[step]; ++across) {
            // Both are set to 0 first, so px and py hold a value whatever path the switch takes.
            int px = 0, py = 0;
            switch (direction) {
            case Direction::Left:
                px = 6 + step, py = across;
                break;
            case Direction::Right:
                px = 9 - step, py = across;
                break;
            case Direction::Up:
                px = across, py = 6 + step;
                break;
            case Direction::Down:
                px = across, py = 9 - step;
                break;
            }
            Put(image, x + px + shift, y + py + shift, look.mark);
        }
    }
}

// Colours across the bar (16 pixels, top to bottom of a horizontal bar).
QRgb TrackColour(int across) {
    // Indexed by across, which must be 0 to 15; there is no bounds check. The first and last
    // entries equal kBorder, so the track has the same dark edge as the buttons.
    static const QRgb rows[16] = {
        qRgb(22, 24, 32), qRgb(34, 36, 46), qRgb(40, 42, 54), qRgb(44, 46, 58),
        qRgb(46, 48, 60), qRgb(48, 50, 62), qRgb(48, 50, 62), qRgb(48, 50, 62),
        qRgb(48, 50, 62), qRgb(48, 50, 62), qRgb(48, 50, 62), qRgb(50, 52, 64),
        qRgb(54, 56, 68), qRgb(60, 62, 76), qRgb(68, 70, 84), qRgb(22, 24, 32)};
    return rows[across];
}

// Pixels 0 and 15 take the border colour, 1 the light bevel and 14 the shade bevel; pixels 2 to 13
// come from the face colour of look `look`, shifted by lift.
QRgb ThumbColour(int look, int across) {
    const ButtonLook& l = kLooks[look];
    if (across == 0 || across == 15) return kBorder;
    if (across == 1) return l.light;
    if (across == 14) return l.shade;
    // A soft rounding of the face: slightly lighter above the middle, darker below.
    const int lift = across < 5 ? 10 - 2 * across : (across > 10 ? -3 * (across - 10) : 0);
    auto channel = [lift](int c) { return std::min(255, std::max(1, c + lift)); };
    return qRgb(channel(qRed(l.face)), channel(qGreen(l.face)), channel(qBlue(l.face)));
}

// Bar bitmap: horizontal 200 x 64 or vertical 64 x 200.
//   first arrow, look k:  (0, 16k)-(16, 16k+16)    second arrow, look k: (16, 16k)-(32, 16k+16)
//   track:   horizontal (48, 0)-(176, 16),  vertical (0, 48)-(16, 176)
//   thumb 1: horizontal (48, 16)-(176, 32), vertical (16, 48)-(32, 176)
//   thumb 2: horizontal (48, 32)-(176, 48), vertical (32, 48)-(48, 176)
QImage ScrollBitmap(bool vertical) {
    // The two orientations swap width and height. The buttons sit at (0, 16k) and (16, 16k) in
    // both; only the strips below swap their axes.
    QImage image = vertical ? Opaque(64, 200) : Opaque(200, 64);
    for (int look = 0; look < 3; ++look) {
        Button(&image, 0, 16 * look, kLooks[look], vertical ? Direction::Up : Direction::Left);
        Button(&image, 16, 16 * look, kLooks[look], vertical ? Direction::Down : Direction::Right);
    }
    // The colour depends only on across, so the track and both thumb strips are identical at each
    // of the 128 positions along, from 48 to 175. In the vertical bitmap across runs along x, and
    // in the horizontal one along y.
    for (int along = 0; along < 128; ++along) {
        for (int across = 0; across < 16; ++across) {
            if (vertical) {
                Put(&image, across, 48 + along, TrackColour(across));
                Put(&image, 16 + across, 48 + along, ThumbColour(1, across));
                Put(&image, 32 + across, 48 + along, ThumbColour(2, across));
            } else {
                Put(&image, 48 + along, across, TrackColour(across));
                Put(&image, 48 + along, 16 + across, ThumbColour(1, across));
                Put(&image, 48 + along, 32 + across, ThumbColour(2, across));
            }
        }
    }
    return image;
}

// ---- symbols -----------------------------------------------------------------------------

// Eight 16 x 16 symbols in a row: play, stop, pause, record, loop, speaker, note, wave.
QImage Symbols() {
    // The eight symbols sit side by side, symbol k at x = 16k. '.' is in no palette entry, so
    // their background stays black, the transparent colour.
    QImage image = Opaque(128, 16);
    const Palette p = {{'w', qRgb(236, 240, 250)}, {'g', qRgb(110, 220, 120)},
                       {'r', qRgb(236, 80, 70)},   {'y', qRgb(250, 210, 90)},
                       {'c', qRgb(120, 200, 255)}, {'s', qRgb(20, 22, 30)}};
    Art(&image, 0, 0,
        {"................", "....g...........", "....gg..........", "....ggg.........",
         "....gggg........", "....ggggg.......", "....gggggg......", "....ggggggg.....",
         "....ggggggg.....", "....gggggg......", "....ggggg.......", "....gggg........",
         "....ggg.........", "....gg..........", "....g...........", "................"},
        p);
    Art(&image, 16, 0,
        {"................", "................", "................", "...wwwwwwwwww...",
         "...wwwwwwwwww...", "...wwwwwwwwww...", "...wwwwwwwwww...", "...wwwwwwwwww...",
         "...wwwwwwwwww...", "...wwwwwwwwww...", "...wwwwwwwwww...", "...wwwwwwwwww...",
         "...wwwwwwwwww...", "................", "................", "................"},
        p);
    Art(&image, 32, 0,
        {"................", "................", "................", "....www..www....",
         "....www..www....", "....www..www....", "....www..www....", "....www..www....",
         "....www..www....", "....www..www....", "....www..www....", "....www..www....",
         "....www..www....", "................", "................", "................"},
        p);
    Art(&image, 48, 0,
        {"................", "................", "......rrrr......", "....rrrrrrrr....",
         "...rrrrrrrrrr...", "...rrrrrrrrrr...", "..rrrrrrrrrrrr..", "..rrrrrrrrrrrr..",
         "..rrrrrrrrrrrr..", "..rrrrrrrrrrrr..", "...rrrrrrrrrr...", "...rrrrrrrrrr...",
         "....rrrrrrrr....", "......rrrr......", "................", "................"},
        p);
    Art(&image, 64, 0,
        {"................", "..........c.....", "..cccccccccc....", ".cc.......c.....",
         ".c..............", ".c..............", ".c..............", ".c..........c...",
         "............c...", "............c...", "............c...", ".....c.....cc...",
         "....cccccccccc..", ".....c..........", "................", "................"},
        p);
    Art(&image, 80, 0,
        {"................", "........w.......", ".......ww...w...", "......www....w..",
         ".....wwww..w..w.", "..wwwwwww...w.w.", "..wwwwwww...w.w.", "..wwwwwww...w.w.",
         "..wwwwwww...w.w.", "..wwwwwww...w.w.", "..wwwwwww...w.w.", ".....wwww..w..w.",
         "......www....w..", ".......ww...w...", "........w.......", "................"},
        p);
    Art(&image, 96, 0,
        {"................", ".......yyyyyyy..", ".......yyyyyyy..", ".......y.....y..",
         ".......y.....y..", ".......y.....y..", ".......y.....y..", ".......y.....y..",
         ".......y.....y..", ".......y.....y..", "....yyyy..yyyy..", "...yyyyy.yyyyy..",
         "...yyyyy.yyyyy..", "....yyy...yyy...", "................", "................"},
        p);
    Art(&image, 112, 0,
        {"................", "................", "................", "...c............",
         "..c.c...........", "..c.c.......c...", ".c...c......c...", ".c...c.....c.c..",
         "c.....c....c.c..", "c.....c...c...c.", "......c...c...c.", ".......c.c.....c",
         ".......c.c......", "........c.......", "................", "................"},
        p);
    return image;
}

// ---- icons -------------------------------------------------------------------------------

const Palette& IconPalette() {
    // Built once and shared by every icon. Any character not listed, '.' included, leaves the
    // pixel at the alpha 0 that Clear set.
    static const Palette p = {
        {'k', qRgb(36, 38, 48)},    {'w', qRgb(255, 255, 255)}, {'l', qRgb(222, 224, 232)},
        {'g', qRgb(168, 170, 180)}, {'d', qRgb(104, 106, 118)}, {'y', qRgb(252, 214, 96)},
        {'Y', qRgb(222, 170, 52)},  {'o', qRgb(150, 100, 24)},  {'b', qRgb(36, 112, 224)},
        {'B', qRgb(20, 62, 150)},   {'c', qRgb(120, 200, 255)}, {'G', qRgb(36, 160, 72)},
        {'h', qRgb(128, 222, 128)}, {'H', qRgb(20, 100, 44)},   {'r', qRgb(222, 66, 56)},
        {'R', qRgb(140, 30, 28)},   {'p', qRgb(150, 88, 206)},  {'P', qRgb(90, 44, 140)},
        {'O', qRgb(242, 142, 40)},  {'s', qRgb(80, 84, 96)},
    };
    return p;
}

QImage Icon(const std::vector<const char*>& rows) {
    // A 16 x 16 transparent canvas with the rows drawn from its top-left corner; every icon passes
    // exactly 16 rows of 16 characters.
    QImage image = Clear(16, 16);
    Art(&image, 0, 0, rows, IconPalette());
    return image;
}

// A page with a folded corner, and a picture drawn into rows 6 to 13.
QImage Document(const std::vector<const char*>& picture) {
    // The blank page is drawn first, then the picture overwrites it from y = 6. Each picture row
    // repeats the page's border columns 2 and 13, because it replaces the whole row.
    QImage image =
        Icon({"..kkkkkkkk......", "..kwwwwwwkk.....", "..kwwwwwwklk....", "..kwwwwwwkllk...",
              "..kwwwwwwkkkkk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..",
              "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..",
              "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..", "..kkkkkkkkkkkkk."});
    image.setPixel(15, 15, qRgba(0, 0, 0, 0));
    // Eight picture rows starting at y = 6 cover rows 6 to 13; rows 14 and 15 keep the page's
    // bottom.
    Art(&image, 0, 6, picture, IconPalette());
    return image;
}

QImage IconDrive() {
    return Icon({"................", "................", "................", "................",
                 "..kkkkkkkkkkkk..", ".klllllllllllllk", ".kllllllllllllgk", ".kggggggggggggdk",
                 ".kgssssssssGhgdk", ".kggggggggggggdk", ".kddddddddddddkk", "..kkkkkkkkkkkkk.",
                 "................", "................", "................", "................"});
}

QImage IconUp() {
    return Icon({"................", "......G.........", ".....GhG........", "....GhhhG.......",
                 "...GhhhhhG......", "..GGGhhhGGG.....", "....GhhhG.......", "....GhhhG.......",
                 "....GhhhG.......", "....GhhhGGGGGGG.", "....Ghhhhhhhhhh.", "....Ghhhhhhhhhh.",
                 ".....GGGGGGGGGG.", "................", "................", "................"});
}

QImage IconFolder() {
    return Icon({"................", "................", ".ooooo..........", "oyyyyyo.........",
                 "oyyyyyyooooooo..", "oYYYYYYYYYYYYYo.", "oyyyyyyyyyyyyyo.", "oyyyyyyyyyyyyyo.",
                 "oyyyyyyyyyyyyyo.", "oyyyyyyyyyyyyyo.", "oyyyyyyyyyyyyyo.", "oyyyyyyyyyyyyyo.",
                 "oYYYYYYYYYYYYYo.", ".oooooooooooooo.", "................", "................"});
}

// PCM sound: one cycle of a wave.
QImage IconPcm() {
    return Document({"..kwwwwwwwwwwk..", "..kwwbbwwwwwwk..", "..kwbwwbwwwwwk..", "..kbwwwwbwwwwk..",
                     "..kwwwwwwbwwbk..", "..kwwwwwwwbbwk..", "..kwwwwwwwwwwk..",
                     "..kwwwwwwwwwwk.."});
}

// Voice (instrument): a note.
QImage IconVoice() {
    return Document({"..kwwwwwpPwwwk..", "..kwwwwwpwPwwk..", "..kwwwwwpwwPwk..", "..kwwwwwpwwPwk..",
                     "..kwwwwwpwwwwk..", "..kwwppppwwwwk..", "..kwppppPwwwwk..",
                     "..kwwPPPwwwwwk.."});
}

// Noise design: a burst of noise.
QImage IconNoise() {
    return Document({"..kwwwwwOwwwwk..", "..kwOwwwOwwOwk..", "..kwOwOwOwOOwk..", "..kOOOOOOOOOOk..",
                     "..kwOwOOwOwOwk..", "..kwOwwOwwwOwk..", "..kwwwwOwwwwwk..",
                     "..kwwwwwwwwwwk.."});
}

QImage IconEnable() {
    return Icon({"................", ".....HHHHHH.....", "...HHGGGGGGHH...", "..HGGGGGGGGGGH..",
                 "..HGGGGGGGGwGH..", ".HGGGGGGGGwwGGH.", ".HGGGGGGGwwwGGH.", ".HGGwGGGwwwGGGH.",
                 ".HGGwwGwwwGGGGH.", ".HGGwwwwwGGGGGH.", "..HGGwwwGGGGGH..", "..HGGGwGGGGGGH..",
                 "...HHGGGGGGHH...", ".....HHHHHH.....", "................", "................"});
}

QImage IconDisable() {
    return Icon({"................", ".....dddddd.....", "...ddggggggdd...", "..dggggggggggd..",
                 "..dgrrggggrrgd..", ".dggrrrggrrrggd.", ".dgggrrrrrrgggd.", ".dggggrrrrggggd.",
                 ".dggggrrrrggggd.", ".dgggrrrrrrgggd.", ".dggrrrggrrrggd.", "..dgrrggggrrgd..",
                 "...ddggggggdd...", ".....dddddd.....", "................", "................"});
}

// The application icon: white bars of a noise burst with blue fringes, as in the start-up
// logo, on a dark blue rounded square. Bar heights in percent of the bar area, by bar count.
const std::vector<int>& BarHeights(int count) {
    // Three tables made once. A count of 9 or 7 selects its own table, and any other count falls
    // back to five; the tallest bar is 100 % in each table.
    static const std::vector<int> nine = {30, 56, 82, 48, 100, 64, 78, 42, 24};
    static const std::vector<int> seven = {34, 74, 52, 100, 66, 80, 30};
    static const std::vector<int> five = {44, 80, 100, 62, 36};
    return count == 9 ? nine : (count == 7 ? seven : five);
}

QImage AppIcon(int size) {
    QImage image = Clear(size, size);
    // At 16 pixels the icon is hand-drawn pixel art, not painted; the '.' corners stay
    // transparent, which gives the rounded look without antialiasing.
    if (size == 16) {
        const Palette p = {{'n', qRgb(16, 24, 62)},
                           {'N', qRgb(30, 48, 108)},
                           {'w', qRgb(240, 240, 240)},
                           {'b', qRgb(48, 96, 255)},
                           {'e', qRgb(8, 12, 30)}};
        Art(&image, 0, 0,
            {".eeeeeeeeeeeeee.", "eNNNNNNNNNNNNNNe", "eNNNNNbwwbNNNNNe", "eNNNNNbwwbNNNNNe",
             "eNNNNNbwwbNbwwbe", "ebwwbNbwwbNbwwbe", "ebwwbNbwwbNbwwbe", "ebwwbnbwwbnbwwbe",
             "ebwwbnbwwbnbwwbe", "ebwwbnbwwbnbwwbe", "ebwwbnbwwbnbwwbe", "ennnnnbwwbnbwwbe",
             "ennnnnbwwbnnnnne", "ennnnnbwwbnnnnne", "ennnnnnnnnnnnnne", ".eeeeeeeeeeeeee."},
            p);
        return image;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // For size 256: inset = 8, so the square spans 8 to 248. The outline radius is 0.19 x 256 =
    // 48.64; the face is shrunk a further 256 / 48, about 5.33 pixels, on each side, with radius
    // 0.17 x 256 = 43.52.
    const qreal inset = size / 32.0;
    const QRectF square(inset, inset, size - 2 * inset, size - 2 * inset);
    QLinearGradient gradient(0, inset, 0, size - inset);
    gradient.setColorAt(0, QColor(36, 56, 120));
    gradient.setColorAt(1, QColor(12, 18, 46));
    QPainterPath outline;
    outline.addRoundedRect(square, size * 0.19, size * 0.19);
    // The dark outline is filled first and the smaller gradient face on top, which leaves a dark
    // rim about size / 48 wide around the face.
    painter.fillPath(outline, QColor(8, 12, 30));
    QPainterPath face;
    face.addRoundedRect(square.adjusted(size / 48.0, size / 48.0, -size / 48.0, -size / 48.0),
                        size * 0.17, size * 0.17);
    painter.fillPath(face, gradient);
    // Antialiasing is turned off again before the bars, so their edges fall on whole pixels and
    // only the rounded square is smoothed.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Bars on a whole-pixel grid: white bars of width w, each with a blue fringe on both sides
    // and a dark gap between the fringes.
    const int count = size >= 64 ? 9 : (size >= 48 ? 7 : 5);
    // Worked for 256: w = 12, fringe = 3, gap = 6 + 6 = 12, total = 9 x 12 + 8 x 12 = 216, left =
    // 20, area = 153, middle = 128. The fringes use 2 x fringe of each gap, leaving 6 dark pixels
    // between neighbours. For 32: w = 2, fringe = 1, gap = 3, total = 22, left = 5.
    const int w = std::max(2, size * 5 / 100);
    const int fringe = std::max(1, w / 4);
    const int gap = std::max(1, w / 2) + 2 * fringe;
    const int total = count * w + (count - 1) * gap;
    const int left = (size - total) / 2;
    const int area = size * 60 / 100;
    const int middle = size / 2;
    const std::vector<int>& heights = BarHeights(count);
    // Pass 0 draws every blue fringe rectangle, w + 2 x fringe wide; pass 1 lays the white bars, w
    // wide, over their centres, leaving blue on both sides of each bar.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < count; ++i) {
            // Integer percent of half the area: for 256, the 100 % bar has half = 153 x 100 / 200
            // = 76 and spans y = 52 to 203, and the 30 % bar gets 22. The floor of 1 keeps every
            // bar at least 2 pixels tall.
            const int half = std::max(1, area * heights[i] / 200);
            const int x = left + (w + gap) * i;
            if (pass == 0)
                painter.fillRect(x - fringe, middle - half, w + 2 * fringe, 2 * half,
                                 QColor(48, 96, 255));
            else
                painter.fillRect(x, middle - half, w, 2 * half, QColor(240, 240, 240));
        }
    }
    return image;
}

} // namespace

// Exit status 2 for wrong usage, 1 if any file could not be written, 0 when all were written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_artwork FOLDER\n");
        return 2;
    }
    // The folder argument is decoded in the local 8-bit encoding, so paths with non-ASCII
    // characters keep their meaning.
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    // Save comes before && ok, so each file is still attempted after an earlier failure; with ok
    // first, the short-circuit would skip every later Save.
    ok = Save(Tenkey(), folder + "/bitmaps/BMP_TENKEY.png") && ok;
    ok = Save(ScrollBitmap(false), folder + "/bitmaps/BMP_SCROLL_H.png") && ok;
    ok = Save(ScrollBitmap(true), folder + "/bitmaps/BMP_SCROLL_V.png") && ok;
    ok = Save(Symbols(), folder + "/bitmaps/BMP_SYMBOL.png") && ok;
    ok = Save(IconDrive(), folder + "/icons/ICON_FILE_DRIVE.png") && ok;
    ok = Save(IconUp(), folder + "/icons/ICON_FILE_CLOSE.png") && ok;
    ok = Save(IconFolder(), folder + "/icons/ICON_FILE_FOLDER.png") && ok;
    ok = Save(IconPcm(), folder + "/icons/ICON_FILE_PCM.png") && ok;
    ok = Save(IconVoice(), folder + "/icons/ICON_FILE_QVV.png") && ok;
    ok = Save(IconNoise(), folder + "/icons/ICON_FILE_QVN.png") && ok;
    ok = Save(IconEnable(), folder + "/icons/ICON_ENABLE.png") && ok;
    ok = Save(IconDisable(), folder + "/icons/ICON_DISABLE.png") && ok;
    // 0.png is the 256-pixel application icon, drawn a second time for its own file.
    ok = Save(AppIcon(256), folder + "/icons/0.png") && ok;
    // Both %1 markers take the same argument, so size 48 gives
    // "/icons/hicolor/48x48/apps/murmelnoise.png".
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        ok = Save(AppIcon(size),
                  folder + QStringLiteral("/icons/hicolor/%1x%1/apps/murmelnoise.png").arg(size)) &&
             ok;
    }
    return ok ? 0 : 1;
}
