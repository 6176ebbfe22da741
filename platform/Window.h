// The one window of the program as a back end provides it, and the screen beneath it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Event.h"
#include "platform/Frame.h"
#include "platform/Monitors.h"
#include "platform/Picture.h"
#include "platform/TextStyle.h"

namespace riddled::platform {

// What a window is created with. It is always borderless, covers the whole desktop (every
// monitor) when shown, has no task-bar or pager entry and starts hidden.
struct WindowSettings {
  std::string caption;
  std::span<const std::uint8_t> icon;     // .ico bytes: the window's icon
  std::span<const std::uint8_t> pointer;  // .ico bytes: the pointer, hot spot at its centre
};

class Window {
 public:
  virtual ~Window() = default;

  // The size of the desktop the window covers, in the screen's own pixels. Every pixel the
  // window speaks of (events, frames, pictures, places) is one of these.
  virtual int WidthPixels() const = 0;
  virtual int HeightPixels() const = 0;

  // How many screen pixels make one logical pixel of the layout, as LayoutScale gives it: 1 on
  // a plain display, 2 at 200 %. It may change while the window is shown (Windows says so when
  // the user changes it); the next paint lays the form out again.
  virtual float Scale() const = 0;

  // Where the window's monitors have different scales (Wayland outputs side by side at 1 and
  // 2), the part each monitor shows and its scale, for drawing the form's own things there at
  // that scale; empty where one scale, Scale(), holds everywhere.
  virtual std::vector<WindowPart> Parts() const { return {}; }

  // Where something meant to show at `point` of the window goes so that a monitor shows it (see
  // PlaceOnAMonitor). A window on one monitor shows every point.
  virtual PixelPoint ShownPlace(PixelPoint point) const { return point; }

  // Reads the screen over exactly the area the window covers, without the pointer. Throws
  // PlatformError when the screen cannot be read.
  virtual PicturePtr CaptureScreen() = 0;

  virtual void Show() = 0;

  // The next event; with wait set, blocks until there is one. Empty when none is waiting, or,
  // with wait set, when the window system has gone away.
  virtual std::optional<Event> NextEvent(bool wait) = 0;

  virtual void Present(const Frame& frame) = 0;

  // Draws a frame into a new picture instead of onto the screen: the window's own frame, as a
  // screen capture would see it once the window covers the display.
  virtual PicturePtr Compose(const Frame& frame) = 0;

  // Decodes .ico bytes into a picture in logical pixels, transparency kept: drawn, it is
  // enlarged to the display's scale by whole pixels, as EnlargeIcon does.
  virtual PicturePtr LoadPicture(std::span<const std::uint8_t> ico) = 0;

  // Renders UTF-8 text with a transparent background at the display's scale (FontPixels), wrapped
  // at wrapWidth pixels.
  virtual PicturePtr RenderText(std::string_view text, const TextStyle& style, int wrapWidth) = 0;
};

}  // namespace riddled::platform
