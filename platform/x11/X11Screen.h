// Reading a rectangle of the X screen, as the window system shows it, without the pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/Rect.h"
#include "platform/ScreenReader.h"
#include "platform/x11/X11ShmConnection.h"

namespace riddled::platform::x11 {

class SharedSegment;

// Hands the pixels (32-bit words as ScreenPixelsUse has them, rows `pitch` bytes apart; a 16-bit
// screen's widened so that narrowing them again gives each pixel back) to `use` while they are
// valid; they live in shared memory that is released right after. Uses MIT-SHM where the X server
// offers it and falls back to a plain image request on a remote display. Throws PlatformError when
// there is no X display or the screen cannot be read (as under XWayland).
void ReadX11Screen(const Rect& rect, const ScreenPixelsUse& use);

// The whole X screen read through a connection of its own on a thread of its own, started at
// once, so that the read overlaps the window's creation. The thread makes no call that reads or
// sets the locale, which other threads may be switching meanwhile. Only MIT-SHM is used; without
// it the caller reads the screen itself.
class X11ScreenPrefetch {
 public:
  X11ScreenPrefetch();
  ~X11ScreenPrefetch();
  X11ScreenPrefetch(const X11ScreenPrefetch&) = delete;
  X11ScreenPrefetch& operator=(const X11ScreenPrefetch&) = delete;

  // Waits for the read and hands the pixels under `rect` to `use` as ReadX11Screen would. False,
  // without calling `use`, when the read failed or does not cover `rect`: the caller then reads
  // the screen itself, and meets the failure there.
  bool Take(const Rect& rect, const ScreenPixelsUse& use);
  // After a Take, the shared memory that holds the pixels, so that they can be kept without a
  // copy.
  std::shared_ptr<SharedSegment> ReleaseScreen() { return std::move(screen_); }
  // The connection and segment the screen was read through, for the window's frames to go the
  // same way. Waits for the read.
  ShmConnectionHandle ReleaseConnection();

 private:
  void Read();

  ShmConnectionHandle connection_;
  // Written by the thread only, read once it has ended.
  Rect area_;
  int pitch_ = 0;
  // Attached through connection_, and so let go of before it.
  std::shared_ptr<SharedSegment> screen_;
  bool ready_ = false;
  // Last, so that it starts once everything above is in place.
  std::thread thread_;
};

// The screen of an X session: the whole of it read ahead from the moment this is made, then
// each read straight from the root window. Once the read ahead is taken, its connection goes to
// `handoff`, if there is one.
class X11ScreenReader : public ScreenReader {
 public:
  explicit X11ScreenReader(std::shared_ptr<ShmConnectionHandoff> handoff = nullptr);
  // An X screen's logical pixels are its own: width and height are the area's.
  void Read(const Rect& area, int width, int height, const ScreenPixelsUse& use) override;
  std::unique_ptr<KeptScreen> TakeReadAhead(const Rect& area) override;

 private:
  std::shared_ptr<ShmConnectionHandoff> handoff_;
  std::unique_ptr<X11ScreenPrefetch> prefetch_ = std::make_unique<X11ScreenPrefetch>();
};

}  // namespace riddled::platform::x11
