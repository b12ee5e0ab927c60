// Instance names keyed by user and display.
#include "engine/shell/instance_key.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

std::string Plain(const std::string& text) {
    std::string plain;
    for (char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '.';
        plain.push_back(keep ? c : '_');
    }
    // A name of only dots would name the folder itself or its parent.
    if (plain.find_first_not_of('.') == std::string::npos) plain.insert(0, "_");
    // Keeps the socket path well inside the 108 bytes of a Unix socket address.
    if (plain.size() > 40) plain.resize(40);
    return plain;
}

} // namespace

std::string InstanceKey_Display(const char* wayland_display, const char* x_display) {
    if (wayland_display != nullptr && wayland_display[0] != '\0') {
        // A path names the socket itself; its last part is the display's name.
        const char* slash = std::strrchr(wayland_display, '/');
        const char* name = slash != nullptr && slash[1] != '\0' ? slash + 1 : wayland_display;
        return "wayland-" + Plain(name);
    }
    if (x_display != nullptr && x_display[0] != '\0') {
        std::string display = x_display;
        // "host:display.screen": the screen is part of the same display.
        const size_t colon = display.rfind(':');
        if (colon != std::string::npos) {
            const size_t dot = display.find('.', colon);
            if (dot != std::string::npos) display.resize(dot);
        }
        return "x" + Plain(display);
    }
    return "none";
}

std::string InstanceKey_Name(const char* base, uint32_t user_id, const char* wayland_display,
                             const char* x_display) {
    return std::string(base) + "-" + std::to_string(user_id) + "-" +
           InstanceKey_Display(wayland_display, x_display);
}

std::string InstanceKey_NameHere(const char* base) {
    return InstanceKey_Name(base, static_cast<uint32_t>(getuid()), std::getenv("WAYLAND_DISPLAY"),
                            std::getenv("DISPLAY"));
}
