// Another program on the test's display, with its own connection: it opens, repaints, raises
// and closes windows, and takes the keyboard and pointer, as menus, dialogs and screensavers do.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/RgbImage.h"
#include "tests/support/ScreenProbe.h"

namespace riddled::test {

class OtherClient {
 public:
  // Throws std::runtime_error if the display cannot be opened.
  explicit OtherClient(const std::string& displayName);
  ~OtherClient();
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  // Maps a window filled with one 0xRRGGBB colour and waits until it is viewable. An
  // override-redirect one is left alone by the window manager, as a menu or a screensaver is;
  // an ordinary one is managed, placed where asked, and usually given the focus.
  XWindowId Open(const PixelRect& rect, std::uint32_t colour, bool overrideRedirect = false);
  // Fills the window with another colour, as an animation would.
  void Fill(XWindowId window, std::uint32_t colour);
  void Raise(XWindowId window);
  void Close(XWindowId window);

  // Takes the keyboard and the pointer, as an open menu does; false if it could not.
  bool GrabInput();
  void ReleaseInput();

  // Whether another program holds the keyboard, or the pointer: this client's grab of it answers
  // AlreadyGrabbed. A grab that succeeds is let go of at once.
  bool KeyboardHeldElsewhere();
  bool PointerHeldElsewhere();

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace riddled::test
