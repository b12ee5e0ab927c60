// Drawing layer on QImages.
//
//   layer state          the work surface, the magnification, the slot table, the font
//   pixel access         native values, colour key, rectangle checks
//   start-up / screen    Draw_Startup, Draw_CreateScreen, Draw_Present, Draw_ReleaseScreen, ...
//   slots                loaders, blank surfaces, reload, release
//   blits and fills      Draw_Blit, Draw_BlitClipped, Draw_Fill, ...
//   colours and text     Draw_NativeColour, font, text
//   lost surfaces        Draw_MarkLost, Draw_RestoreLost, Draw_Rebuild
//
// Every surface is a QImage in Format_RGB32. Its pixel word is 0xFFRRGGBB: the top byte is
// padding that the format keeps at 0xFF, the low 24 bits are the colour. A native colour is
// that 24-bit value (black is 0), fills store it with the padding set, and a colour-keyed
// copy skips every source pixel whose colour bits are 0.
#include "gui/draw/draw.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <array>
#include <cstring>
#include <string>

// The resources live in murmelgui, a static library: naming the initialiser keeps the linker
// from dropping them.
static void InitResources() {
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(resources);
        done = true;
    }
}

namespace {

// ---- layer state -------------------------------------------------------------------------

constexpr QImage::Format kSurfaceFormat = QImage::Format_RGB32;
constexpr uint32_t kColourBits = 0x00FFFFFF;  // the format's RGB bits
constexpr uint32_t kPaddingBits = 0xFF000000; // kept set in every stored pixel
constexpr int32_t kNameSize = 16;             // names of at most 14 characters fit
constexpr int32_t kPathSize = 260;

struct SurfaceSlot {
    int32_t kind = SURFACE_EMPTY;
    int32_t system_memory = 0;
    char name[kNameSize] = {};
    QImage surface; // null when the slot is empty
    int32_t width = 0;
    int32_t height = 0;
    bool lost = false;
};

struct DrawLayer {
    bool started = false; // stands for the DirectDraw object
    bool primary = false; // stands for the primary surface
    bool primary_lost = false;
    QImage work; // null before Draw_CreateScreen
    bool work_lost = false;
    int32_t width = 0; // logical size of the work surface
    int32_t height = 0;
    int32_t magnification = 1;
    int32_t client_offset_x = 0; // kept for the interface; the view widget is the client area
    int32_t client_offset_y = 0;
    std::string bitmap_folder;
    bool has_font = false;
    QFont font;
    std::array<SurfaceSlot, kDrawSlotCount> table; // the 64 slots
};

DrawLayer g_draw;

// ---- pixel access ------------------------------------------------------------------------

bool SlotInRange(int32_t slot) {
    return slot >= 0 && slot < kDrawSlotCount;
}

SurfaceSlot* OccupiedSlot(int32_t slot) {
    if (!SlotInRange(slot)) return nullptr;
    SurfaceSlot* entry = &g_draw.table[slot];
    return entry->surface.isNull() ? nullptr : entry;
}

// A rectangle multiplied by the magnification.
QRect Magnified(const DrawRect& r) {
    const int32_t m = g_draw.magnification;
    return QRect(QPoint(r.left * m, r.top * m), QPoint(r.right * m - 1, r.bottom * m - 1));
}

// A blit or fill rectangle must be non-empty and lie inside its surface; otherwise the
// operation draws nothing (nothing is clipped).
bool Fits(const QRect& r, const QImage& image) {
    return r.width() > 0 && r.height() > 0 && image.rect().contains(r);
}

uint32_t* Row(QImage* image, int32_t y) {
    return reinterpret_cast<uint32_t*>(image->scanLine(y));
}
const uint32_t* Row(const QImage& image, int32_t y) {
    return reinterpret_cast<const uint32_t*>(image.constScanLine(y));
}

// Source rectangle `from` of `source` to the same-sized rectangle at `to` of `target`.
void Copy(QImage* target, QPoint to, const QImage& source, const QRect& from, bool keyed) {
    const QRect dest(to, from.size());
    if (!Fits(from, source) || !Fits(dest, *target)) return;
    const int32_t width = from.width();
    for (int32_t row = 0; row < from.height(); ++row) {
        const uint32_t* s = Row(source, from.top() + row) + from.left();
        uint32_t* d = Row(target, dest.top() + row) + dest.left();
        if (!keyed) {
            std::memcpy(d, s, static_cast<size_t>(width) * sizeof(uint32_t));
            continue;
        }
        for (int32_t i = 0; i < width; ++i) {
            if ((s[i] & kColourBits) != 0) d[i] = s[i];
        }
    }
}

void FillImage(QImage* image, const QRect& r, uint32_t native_colour) {
    if (!Fits(r, *image)) return;
    const uint32_t value = (native_colour & kColourBits) | kPaddingBits;
    const int32_t width = r.width();
    if (width == 1) {
        // One column (the waveform and the grid): walk down the rows directly.
        const qsizetype stride = image->bytesPerLine() / qsizetype(sizeof(uint32_t));
        uint32_t* p = Row(image, r.top()) + r.left();
        for (int32_t row = 0; row < r.height(); ++row, p += stride)
            *p = value;
        return;
    }
    for (int32_t row = r.top(); row <= r.bottom(); ++row) {
        uint32_t* d = Row(image, row) + r.left();
        std::fill(d, d + width, value);
    }
}

// ---- slots -------------------------------------------------------------------------------

// Path of a bitmap: the bitmap folder, a separator and the name; empty when too long.
std::string BitmapFilePath(const char* name) {
    std::string path = g_draw.bitmap_folder + "/" + name;
    return path.size() < size_t(kPathSize) ? path : std::string();
}

// Reads a bitmap from the resources (":/bitmaps/NAME.png") or from the bitmap folder.
QImage ReadBitmap(const char* name, bool from_file) {
    if (from_file) {
        const std::string path = BitmapFilePath(name);
        if (path.empty()) return QImage();
        return QImage(QString::fromStdString(path));
    }
    InitResources();
    return QImage(QStringLiteral(":/bitmaps/%1.png").arg(QString::fromLatin1(name)));
}

bool NameFits(const char* name) {
    return name != nullptr && std::strlen(name) < kNameSize - 1;
}

// A blank slot surface of the logical size times the magnification, black until drawn.
QImage NewSurface(int32_t width, int32_t height) {
    const int32_t m = g_draw.magnification;
    if (width <= 0 || height <= 0) return QImage();
    QImage image(width * m, height * m, kSurfaceFormat);
    if (!image.isNull()) image.fill(kPaddingBits);
    return image;
}

// Draws `bitmap` into the surface scaled by the magnification (no colour key).
void PutBitmap(QImage* surface, const QImage& bitmap) {
    const int32_t m = g_draw.magnification;
    QImage converted = bitmap.convertToFormat(kSurfaceFormat);
    if (m != 1) converted = converted.scaled(bitmap.width() * m, bitmap.height() * m);
    const QRect from = converted.rect().intersected(surface->rect());
    Copy(surface, QPoint(0, 0), converted, from, false);
}

bool Load(const char* name, int32_t slot, int32_t system_memory, bool from_file) {
    if (!g_draw.started || !SlotInRange(slot) || OccupiedSlot(slot) || !NameFits(name))
        return false;
    const QImage bitmap = ReadBitmap(name, from_file);
    if (bitmap.isNull()) return false;
    QImage surface = NewSurface(bitmap.width(), bitmap.height());
    if (surface.isNull()) return false;
    PutBitmap(&surface, bitmap);
    SurfaceSlot& entry = g_draw.table[slot];
    entry = SurfaceSlot();
    entry.kind = from_file ? SURFACE_FILE : SURFACE_RESOURCE;
    entry.system_memory = system_memory;
    std::strcpy(entry.name, name);
    entry.surface = std::move(surface);
    entry.width = bitmap.width();
    entry.height = bitmap.height();
    return true;
}

bool Reload(const char* name, int32_t slot, bool from_file) {
    SurfaceSlot* entry = OccupiedSlot(slot);
    if (entry == nullptr || !NameFits(name)) return false;
    const QImage bitmap = ReadBitmap(name, from_file);
    if (bitmap.isNull()) return false;
    PutBitmap(&entry->surface, bitmap);
    if (entry->name != name) std::strcpy(entry->name, name);
    entry->width = bitmap.width();
    entry->height = bitmap.height();
    entry->kind = from_file ? SURFACE_FILE : SURFACE_RESOURCE;
    return true;
}

void TextOn(QImage* image, int32_t x, int32_t y, const char* text, uint32_t rgb) {
    if (text == nullptr || text[0] == '\0') return;
    QPainter painter(image);
    painter.setFont(g_draw.font);
    painter.setPen(QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    // The position is the top-left corner of the text, as the baseline lies an ascent lower.
    painter.drawText(QPoint(x, y + QFontMetrics(g_draw.font).ascent()), QString::fromUtf8(text));
}

} // namespace

// ---- start-up / screen / present ---------------------------------------------------------

bool Draw_Startup(QWidget*, const char* bitmap_folder) {
    const std::string folder = bitmap_folder != nullptr ? bitmap_folder : "";
    if (folder.size() >= size_t(kPathSize)) return false;
    g_draw.bitmap_folder = folder;
    for (SurfaceSlot& entry : g_draw.table)
        entry = SurfaceSlot();
    InitResources();
    g_draw.started = true;
    return true;
}

bool Draw_CreateScreen(QWidget*, int32_t width, int32_t height, int32_t magnification) {
    if (!g_draw.started || width <= 0 || height <= 0 || magnification <= 0) return false;
    g_draw.width = width;
    g_draw.height = height;
    g_draw.magnification = magnification;
    g_draw.primary = true;
    g_draw.primary_lost = false;
    QImage work(width * magnification, height * magnification, kSurfaceFormat);
    if (work.isNull()) {
        g_draw.work = QImage();
        return false;
    }
    g_draw.work = std::move(work);
    g_draw.work_lost = false;
    const DrawRect all{0, 0, width, height};
    Draw_Fill(&all, 0);
    return true;
}

void Draw_SetClientOffset(int32_t x, int32_t y) {
    g_draw.client_offset_x = x;
    g_draw.client_offset_y = y;
}

bool Draw_Present(QWidget* window) {
    if (!g_draw.started || window == nullptr) return false;
    window->repaint();
    Draw_RestoreLost();
    return true;
}

void Draw_ReleaseScreen() {
    g_draw.primary = false;
    g_draw.primary_lost = false;
}

void Draw_Shutdown(QWidget*) {
    Draw_ReleaseAllSurfaces();
    Draw_ReleaseScreen();
    g_draw.work = QImage();
    g_draw.work_lost = false;
    g_draw.started = false;
}

int32_t Draw_Magnification() {
    return g_draw.magnification;
}

const QImage* Draw_WorkImage() {
    return g_draw.work.isNull() ? nullptr : &g_draw.work;
}

const QImage* Draw_SlotImage(int32_t slot) {
    const SurfaceSlot* entry = OccupiedSlot(slot);
    return entry != nullptr ? &entry->surface : nullptr;
}

// ---- slots -------------------------------------------------------------------------------

bool Draw_LoadBitmap(const char* name, int32_t slot, int32_t system_memory) {
    return Load(name, slot, system_memory, false);
}

bool Draw_LoadBitmapFile(const char* name, int32_t slot, int32_t system_memory) {
    return Load(name, slot, system_memory, true);
}

bool Draw_CreateSurface(int32_t width, int32_t height, int32_t slot, int32_t system_memory) {
    if (!g_draw.started || !SlotInRange(slot) || OccupiedSlot(slot)) return false;
    QImage surface = NewSurface(width, height);
    if (surface.isNull()) return false;
    SurfaceSlot& entry = g_draw.table[slot];
    entry = SurfaceSlot();
    entry.kind = SURFACE_BLANK;
    entry.system_memory = system_memory;
    entry.surface = std::move(surface);
    entry.width = width;
    entry.height = height;
    return true;
}

bool Draw_ReloadBitmap(const char* name, int32_t slot) {
    return Reload(name, slot, false);
}

bool Draw_ReloadBitmapFile(const char* name, int32_t slot) {
    return Reload(name, slot, true);
}

void Draw_ReleaseSurface(int32_t slot) {
    if (SlotInRange(slot)) g_draw.table[slot] = SurfaceSlot();
}

void Draw_ReleaseAllSurfaces() {
    for (int32_t slot = 0; slot < kDrawSlotCount; ++slot)
        Draw_ReleaseSurface(slot);
}

// ---- blits and fills ---------------------------------------------------------------------

void Draw_Blit(int32_t x, int32_t y, const DrawRect* source, int32_t slot) {
    const SurfaceSlot* entry = OccupiedSlot(slot);
    if (entry == nullptr || source == nullptr || g_draw.work.isNull()) return;
    const int32_t m = g_draw.magnification;
    Copy(&g_draw.work, QPoint(x * m, y * m), entry->surface, Magnified(*source), true);
}

void Draw_BlitClipped(const DrawRect* clip, int32_t x, int32_t y, const DrawRect* source,
                      int32_t slot) {
    if (clip == nullptr || source == nullptr) return;
    DrawRect s = *source;
    if (x + (s.right - s.left) > clip->right) s.right -= x + (s.right - s.left) - clip->right;
    if (x < clip->left) {
        s.left += clip->left - x;
        x = clip->left;
    }
    if (y + (s.bottom - s.top) > clip->bottom) s.bottom -= y + (s.bottom - s.top) - clip->bottom;
    if (y < clip->top) {
        s.top += clip->top - y;
        y = clip->top;
    }
    Draw_Blit(x, y, &s, slot);
}

void Draw_BlitToSurface(int32_t x, int32_t y, const DrawRect* source, int32_t destination_slot,
                        int32_t source_slot) {
    SurfaceSlot* target = OccupiedSlot(destination_slot);
    const SurfaceSlot* entry = OccupiedSlot(source_slot);
    if (target == nullptr || entry == nullptr || source == nullptr) return;
    const int32_t m = g_draw.magnification;
    Copy(&target->surface, QPoint(x * m, y * m), entry->surface, Magnified(*source), true);
}

void Draw_SaveScreen(int32_t slot) {
    SurfaceSlot* target = OccupiedSlot(slot);
    if (target == nullptr || g_draw.work.isNull()) return;
    const DrawRect all{0, 0, g_draw.width, g_draw.height};
    const QRect r = Magnified(all);
    Copy(&target->surface, r.topLeft(), g_draw.work, r, false);
}

void Draw_Fill(const DrawRect* rect, uint32_t native_colour) {
    if (rect == nullptr || g_draw.work.isNull()) return;
    FillImage(&g_draw.work, Magnified(*rect), native_colour);
}

void Draw_FillSurface(const DrawRect* rect, uint32_t native_colour, int32_t slot) {
    SurfaceSlot* entry = OccupiedSlot(slot);
    if (rect == nullptr || entry == nullptr) return;
    FillImage(&entry->surface, Magnified(*rect), native_colour);
}

void Draw_FillClipped(const DrawRect* clip, const DrawRect* rect, uint32_t native_colour) {
    if (clip == nullptr || rect == nullptr) return;
    DrawRect r = *rect;
    if (r.left < clip->left) r.left = clip->left;
    if (r.top < clip->top) r.top = clip->top;
    if (r.right > clip->right) r.right = clip->right;
    if (r.bottom > clip->bottom) r.bottom = clip->bottom;
    Draw_Fill(&r, native_colour);
}

// ---- colours and text --------------------------------------------------------------------

uint32_t Draw_NativeColour(uint32_t rgb) {
    QImage& work = g_draw.work;
    if (work.isNull()) return 0xFFFFFFFF;
    // Let the image store the colour at (0, 0), read the stored bits, then put back the pixel
    // that was there.
    const QRgb remembered = work.pixel(0, 0);
    work.setPixel(0, 0, qRgb(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
    uint32_t value = Row(work, 0)[0];
    if (work.depth() == 32) value &= kColourBits; // 24 colour bits in a 32-bit word
    work.setPixel(0, 0, remembered);
    return value;
}

bool Draw_CreateFont(const char* face_name, int32_t width, int32_t height) {
    QFont font(face_name != nullptr ? QString::fromLatin1(face_name) : QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setWeight(QFont::Normal);
    if (height > 0) font.setPixelSize(height);
    // The width is taken as a signed 8-bit value; 0 keeps the face's own proportions.
    const int32_t character_width = static_cast<int8_t>(width & 0xFF);
    if (character_width > 0 && height > 0) {
        const int32_t natural = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
        if (natural > 0) font.setStretch(qBound(1, character_width * 100 / natural, 4000));
    }
    font.setStyleStrategy(QFont::NoAntialias);
    g_draw.font = font;
    g_draw.has_font = true;
    return true;
}

void Draw_Text(int32_t x, int32_t y, const char* text, uint32_t rgb) {
    if (g_draw.work.isNull() || !g_draw.has_font) return;
    TextOn(&g_draw.work, x, y, text, rgb);
}

void Draw_TextOnSurface(int32_t x, int32_t y, const char* text, uint32_t rgb, int32_t slot) {
    SurfaceSlot* entry = OccupiedSlot(slot);
    if (entry == nullptr || !g_draw.has_font) return;
    TextOn(&entry->surface, x, y, text, rgb);
}

void Draw_DeleteFont() {
    g_draw.font = QFont();
    g_draw.has_font = false;
}

// ---- lost surfaces -----------------------------------------------------------------------

void Draw_MarkLost() {
    if (g_draw.primary) g_draw.primary_lost = true;
    if (!g_draw.work.isNull()) g_draw.work_lost = true;
    for (SurfaceSlot& entry : g_draw.table) {
        if (!entry.surface.isNull()) entry.lost = true;
    }
}

int32_t Draw_RestoreLost() {
    if (!g_draw.primary || g_draw.work.isNull()) return 0;
    int32_t restored = 0;
    if (g_draw.primary_lost) {
        g_draw.primary_lost = false;
        ++restored;
    }
    if (g_draw.work_lost) {
        // The next frame redraws the work surface anyway.
        g_draw.work_lost = false;
        ++restored;
    }
    for (int32_t slot = 0; slot < kDrawSlotCount; ++slot) {
        SurfaceSlot& entry = g_draw.table[slot];
        if (entry.surface.isNull() || !entry.lost) continue;
        entry.lost = false;
        ++restored;
        if (entry.system_memory) continue;
        // Redraw the content by kind; a failed reload leaves what is there.
        const std::string name = entry.name;
        if (entry.kind == SURFACE_BLANK) {
            const DrawRect all{0, 0, entry.width, entry.height};
            Draw_FillSurface(&all, 0, slot);
        } else if (entry.kind == SURFACE_RESOURCE) {
            Draw_ReloadBitmap(name.c_str(), slot);
        } else if (entry.kind == SURFACE_FILE) {
            Draw_ReloadBitmapFile(name.c_str(), slot);
        }
    }
    return restored;
}

bool Draw_Rebuild(QWidget* window, int32_t magnification) {
    Draw_ReleaseScreen();
    if (!Draw_CreateScreen(window, g_draw.width, g_draw.height, magnification)) return false;
    bool all = true;
    for (int32_t slot = 0; slot < kDrawSlotCount; ++slot) {
        const SurfaceSlot entry = g_draw.table[slot];
        if (entry.surface.isNull()) continue;
        Draw_ReleaseSurface(slot);
        bool made = false;
        if (entry.kind == SURFACE_BLANK) {
            made = Draw_CreateSurface(entry.width, entry.height, slot, entry.system_memory);
        } else if (entry.kind == SURFACE_RESOURCE) {
            made = Draw_LoadBitmap(entry.name, slot, entry.system_memory);
        } else if (entry.kind == SURFACE_FILE) {
            made = Draw_LoadBitmapFile(entry.name, slot, entry.system_memory);
        }
        all = all && made;
    }
    return all;
}
