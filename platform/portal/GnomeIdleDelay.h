// GNOME's idle delay, after which its shell takes the keyboard to lock the screen.
#pragma once

#include <chrono>
#include <optional>

namespace riddled::platform::portal {

// org.gnome.desktop.session idle-delay, read through GSettings as GNOME reads it; nullopt when
// it is 0 (never idle), when the schema is not installed or when GIO cannot be loaded. GIO is
// loaded here, on first use, rather than linked: only a GNOME session needs it, and never on the
// way to the first frame.
std::optional<std::chrono::seconds> GnomeIdleDelay();

}  // namespace riddled::platform::portal
