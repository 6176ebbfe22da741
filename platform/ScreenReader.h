// Reading the screen as the window system shows it, without the pointer: what lies under the
// program's window before the window covers it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/Rect.h"

namespace riddled::platform {

// A screen's pixels as 32-bit XRGB words (blue in the lowest byte), rows `pitch` bytes apart; a
// 30-bit X screen's as its own x2r10g10b10 words, so that none of its pixels loses a bit.
using ScreenPixelsUse = std::function<void(std::span<const std::uint8_t> pixels, int pitch)>;

// Pixels read ahead of time, in memory of their own that lives as long as this does.
class KeptScreen {
 public:
  virtual ~KeptScreen() = default;
  virtual std::span<const std::uint8_t> Pixels() const = 0;
  virtual int Pitch() const = 0;
};

class ScreenReader {
 public:
  virtual ~ScreenReader() = default;

  // Hands the pixels under `area` (the desktop's logical pixels) to `use` while they are valid,
  // width × height of them: the screen's own pixels there, which on a scaled Wayland output are
  // more than the logical ones, and on X11 the same. They are released right after. Throws
  // PlatformError when the screen cannot be read.
  virtual void Read(const Rect& area, int width, int height, const ScreenPixelsUse& use) = 0;

  // The pixels under `area` as a reader read them ahead while the window was made, for the
  // caller to keep without a copy. Null when it read nothing ahead, or that read failed or does
  // not cover `area`: Read then reads the screen, and meets any failure itself.
  virtual std::unique_ptr<KeptScreen> TakeReadAhead(const Rect& /*area*/) { return nullptr; }
};

}  // namespace riddled::platform
