// The names of the single-instance lock and socket, keyed by user and display: each display
// of a user (an X display, a Wayland session) runs its own program, and two users never share
// one. No Qt.
#pragma once

#include <cstdint>
#include <string>

// The display a program started with this environment shows its windows on: the Wayland
// display when one is named, else the X display without its screen number (":0.0" and ":0"
// are one display), else "none". Characters other than letters, digits, '-' and '.' become
// '_', so that the key is a plain file name.
std::string InstanceKey_Display(const char* wayland_display, const char* x_display);
// "<base>-<user id>-<display key>", for example "map_murmelnoise-1000-x_0".
std::string InstanceKey_Name(const char* base, uint32_t user_id, const char* wayland_display,
                             const char* x_display);
// The name for this process: its real user id, $WAYLAND_DISPLAY and $DISPLAY.
std::string InstanceKey_NameHere(const char* base);
