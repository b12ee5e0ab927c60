// The surface slots the program's bitmaps are loaded into (Draw_LoadBitmap at start-up) and
// drawn from (the view's digits and the scroll bar): one table, so that the start-up and the
// view cannot disagree about which slot holds which bitmap.
#pragma once

#include <cstdint>

constexpr int32_t kSlotScrollH = 3; // BMP_SCROLL_H, the horizontal scroll bar's parts
constexpr int32_t kSlotScrollV = 4; // BMP_SCROLL_V, the vertical scroll bar's parts
constexpr int32_t kSlotSymbol = 8;  // BMP_SYMBOL
constexpr int32_t kSlotTenkey = 15; // BMP_TENKEY, the digits and labels of the readout
