// The tests' own X connection: what is on the screen, what the pointer looks like, which windows
// are up, and XTest input at exact pixels.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/RgbImage.h"

struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name for a Display

namespace riddled::test {

using XWindowId = unsigned long;

struct PointerImage {
  int width = 0;
  int height = 0;
  int xhot = 0;
  int yhot = 0;
  std::vector<std::uint32_t> argb;  // top row first
};

class ScreenProbe {
 public:
  // Throws std::runtime_error if the display cannot be opened or lacks XTest or XFixes.
  explicit ScreenProbe(const std::string& displayName);
  ~ScreenProbe();
  ScreenProbe(const ScreenProbe&) = delete;
  ScreenProbe& operator=(const ScreenProbe&) = delete;

  _XDisplay* Native() const { return display_; }
  int Width() const;
  int Height() const;

  // The whole screen as a person sees it (the pointer aside).
  RgbImage Screen() const;
  // The part of it inside `area`: far cheaper than the whole screen when a test must look after
  // every one of thousands of shots, or time a change at one pixel.
  RgbImage Screen(const PixelRect& area) const;
  // The screen's pixels as the server holds them, in its own format: at 30 bits with all ten
  // bits of each channel, of which Screen() keeps eight.
  RgbImage OwnPixels() const;
  // A colour given as 0xRRGGBB in the screen's own format, as a program draws it: each channel
  // narrowed to its top bits, or widened by repeating them (255 is all ones at any depth).
  std::uint32_t OwnColour(std::uint32_t rgb) const;
  // The pointer's current picture through XFixes.
  PointerImage Pointer() const;

  // The mapped top-level window whose _NET_WM_PID is pid: the client window itself, which a
  // window manager may have put in a frame.
  std::optional<XWindowId> ViewableWindowOf(pid_t pid) const;
  // Every such window (a program may show one on each monitor); ViewableWindowOf gives the first.
  std::vector<XWindowId> ViewableWindowsOf(pid_t pid) const;
  // Where a window is on the screen.
  PixelRect RectOnScreen(XWindowId window) const;
  // Whether no window manager can touch the window: override-redirect, and not put in a frame.
  bool IsUnmanaged(XWindowId window) const;

  // Sets the screen's resources, as `xrdb` does for a desktop before its programs start:
  // "Xft.dpi:\t192\n".
  void SetResources(const std::string& resources) const;

  void MovePointer(int x, int y) const;
  // Moves the pointer to (x, y), then presses and releases the button there.
  void Click(int x, int y, unsigned button) const;
  // Presses or releases the button where the pointer is, sent at once but not waited for: for
  // timing what a press does.
  void Button(unsigned button, bool down) const;
  // Presses the keys in order and releases them in reverse, as a chord: {"Shift_L", "Escape"}.
  void PressKeys(const std::vector<std::string>& keysyms) const;

  // From now on, remembers every window mapped anywhere on the screen.
  void WatchForMaps() const;
  // Whether any window was mapped since WatchForMaps.
  bool SawAMap() const;

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace riddled::test
