// Reading Xft.dpi from the screen's resource database.
#include "platform/x11/X11DisplayScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <memory>

#include "platform/Twips.h"

namespace riddled::platform::x11 {

namespace {

constexpr float kPlainDpi = 96.0f;

struct DatabaseCloser {
  void operator()(XrmDatabase database) const { XrmDestroyDatabase(database); }
};

}  // namespace

float DisplayScaleFromResources(const char* resources) {
  if (!resources) {
    return 1.0f;
  }
  XrmInitialize();
  std::unique_ptr<_XrmHashBucketRec, DatabaseCloser> database(XrmGetStringDatabase(resources));
  char* type = nullptr;
  XrmValue value{};
  if (!database || !XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) ||
      !value.addr) {
    return 1.0f;
  }
  char* end = nullptr;
  const float dpi = std::strtof(value.addr, &end);
  if (end == value.addr) {
    return 1.0f;
  }
  return LayoutScale(dpi / kPlainDpi);
}

float DisplayScale(Display* display) {
  // The text the server held when the display was opened; a desktop sets it before its programs
  // start.
  return DisplayScaleFromResources(XResourceManagerString(display));
}

}  // namespace riddled::platform::x11
