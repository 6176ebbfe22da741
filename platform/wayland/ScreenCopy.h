// One output's picture in its own pixels, from a wlroots compositor's screencopy.
#pragma once

#include <optional>

#include "platform/portal/PortalPicture.h"
#include "platform/wayland/WaylandConnection.h"

namespace riddled::platform::wayland {

// The output as it shows now, without the pointer, in its own pixels: what a picture of the
// whole layout, drawn at the highest scale among the outputs, cannot give of an output at a lower
// one. Empty where the compositor offers no screencopy, or the copy fails or comes in a format
// other than 32-bit XRGB or ARGB.
std::optional<formats::PixelBuffer> CopyOutput(WaylandConnection& connection,
                                               const OutputInfo& output);

}  // namespace riddled::platform::wayland
