// The start-up logo: the wordmark "murmel" with a noise burst, drawn into slot 0 and blitted
// to the centre of the client area of the work surface. Interface thread.
#pragma once

#include <cstdint>

// Clears the work surface, draws the logo into slot 0 (a blank 128 x 16 surface) and blits it
// centred in a client area of the given size. Does not present: the caller does.
void Logo_Draw(int32_t client_width, int32_t client_height);
