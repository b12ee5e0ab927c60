// Drawing layer: one work surface and 64 bitmap slots, all QImages in one pixel format, drawn
// with colour fills (native pixel values) and colour-keyed blits (native 0, black, is
// transparent), and shown in the main window's view widget by Draw_Present.
//
//   DrawRect, SurfaceSlot         rectangles (right and bottom exclusive) and the slot table
//   start-up / screen / present   Draw_Startup, Draw_CreateScreen, Draw_Present, ...
//   slots                         loaders, blank surfaces, reload, release
//   blits and fills               Draw_Blit, Draw_BlitClipped, Draw_Fill, ...
//   colours and text              Draw_NativeColour, font, text
//   lost surfaces                 Draw_MarkLost, Draw_RestoreLost, Draw_Rebuild
//
// Every function runs on the interface thread only; the layer has no lock.
#pragma once

#include <cstdint>

class QWidget;
class QImage;

struct DrawRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;  // exclusive
    int32_t bottom = 0; // exclusive
};

constexpr int32_t kDrawSlotCount = 64;

enum SurfaceKind : int32_t {
    SURFACE_EMPTY = 0,
    SURFACE_BLANK = 1,    // created by size
    SURFACE_RESOURCE = 2, // drawn from a bitmap resource (":/bitmaps/NAME.png")
    SURFACE_FILE = 3,     // drawn from a bitmap file in the bitmap folder
};

// An RGB colour as the layer takes it: 0x00BBGGRR.
constexpr uint32_t DrawRgb(uint32_t r, uint32_t g, uint32_t b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

bool Draw_Startup(QWidget* window, const char* bitmap_folder);
bool Draw_CreateScreen(QWidget* window, int32_t width, int32_t height, int32_t magnification);
void Draw_SetClientOffset(int32_t x, int32_t y);
// Repaints `window` (the view widget) at once; its paint handler copies Draw_WorkImage().
bool Draw_Present(QWidget* window);

bool Draw_LoadBitmap(const char* name, int32_t slot, int32_t system_memory);
bool Draw_LoadBitmapFile(const char* name, int32_t slot, int32_t system_memory);
bool Draw_CreateSurface(int32_t width, int32_t height, int32_t slot, int32_t system_memory);
bool Draw_ReloadBitmap(const char* name, int32_t slot);
bool Draw_ReloadBitmapFile(const char* name, int32_t slot);
void Draw_ReleaseSurface(int32_t slot);
void Draw_ReleaseAllSurfaces();

void Draw_Blit(int32_t x, int32_t y, const DrawRect* source, int32_t slot);
void Draw_BlitClipped(const DrawRect* clip, int32_t x, int32_t y, const DrawRect* source,
                      int32_t slot);
void Draw_BlitToSurface(int32_t x, int32_t y, const DrawRect* source, int32_t destination_slot,
                        int32_t source_slot);
void Draw_SaveScreen(int32_t slot);
void Draw_Fill(const DrawRect* rect, uint32_t native_colour);
void Draw_FillSurface(const DrawRect* rect, uint32_t native_colour, int32_t slot);
void Draw_FillClipped(const DrawRect* clip, const DrawRect* rect, uint32_t native_colour);

// The work surface's pixel value for an RGB colour (DrawRgb), all bits set on failure.
uint32_t Draw_NativeColour(uint32_t rgb);
bool Draw_CreateFont(const char* face_name, int32_t width, int32_t height);
void Draw_Text(int32_t x, int32_t y, const char* text, uint32_t rgb);
void Draw_TextOnSurface(int32_t x, int32_t y, const char* text, uint32_t rgb, int32_t slot);
void Draw_DeleteFont();

// Marks every surface lost (the main window calls it when its screen or device-pixel ratio
// changes); the next Draw_Present restores them through Draw_RestoreLost.
void Draw_MarkLost();
int32_t Draw_RestoreLost();
bool Draw_Rebuild(QWidget* window, int32_t magnification);
int32_t Draw_Magnification();
void Draw_ReleaseScreen();
void Draw_Shutdown(QWidget* window);

// The work surface (null before Draw_CreateScreen); the view widget's paint handler copies
// its client-sized top-left part, and tests read its pixels.
const QImage* Draw_WorkImage();
// A slot's surface (null when empty or out of range); for tests.
const QImage* Draw_SlotImage(int32_t slot);
