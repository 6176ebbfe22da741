// The layouts of a screen's pixels that pictures are kept and drawn in.
#pragma once

namespace riddled::platform::pixels {

// Each little-endian, as the X server and wl_shm lay them out.
enum class PixelFormat {
  Xrgb8888,     // 32 bits: blue, green, red, one unused byte (depths 24 and 32)
  Rgb565,       // 16 bits: five of red, six of green, five of blue (depth 16)
  Xrgb2101010,  // 32 bits: ten each of blue, green and red, two unused at the top (depth 30)
};

inline int BytesPerPixel(PixelFormat format) { return format == PixelFormat::Rgb565 ? 2 : 4; }

}  // namespace riddled::platform::pixels
