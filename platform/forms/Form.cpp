// Event delivery, hit-testing and painting of a form.
#include "platform/forms/Form.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "platform/Rect.h"
#include "platform/Twips.h"
#include "platform/forms/Image.h"
#include "platform/forms/Label.h"

namespace riddled::forms {

namespace {

// Thrown by End and caught by Run, so that End unwinds every handler in progress.
struct ProgramEnded {};

// On a window of several scales each part maps twips on its own: its top-left pixel lies where
// the window's scale puts it, and inside it twips count at the part's own scale, so that a hole
// or the credit line there is as large as that monitor's scale makes it.
float TwipsOnPart(int pixels, int origin, float partScale, float windowScale) {
  return platform::TwipsFromPixels(origin, windowScale) +
         platform::TwipsFromPixels(pixels - origin, partScale);
}
// How far the form reaches along one axis (the rectangles' `start` and `size`), in twips: the
// window's pixels at its scale, or further where a part at a scale of its own reaches further.
float Reach(int windowPixels, float scale, const std::vector<platform::WindowPart>& parts,
            int platform::Rect::*start, int platform::Rect::*size) {
  float reach = platform::TwipsFromPixels(windowPixels, scale);
  for (const platform::WindowPart& part : parts) {
    const int from = part.pixels.*start;
    reach = std::max(reach, TwipsOnPart(from + part.pixels.*size, from, part.scale, scale));
  }
  return reach;
}
int PixelsOnPart(float twips, int origin, float partScale, float windowScale) {
  return origin + platform::PixelsFromTwips(twips - platform::TwipsFromPixels(origin, windowScale),
                                            partScale);
}

}  // namespace

Form::Form(platform::Platform& platform, const platform::WindowSettings& settings)
    : platform_(platform), window_(platform.CreateWindow(settings)) {}

Form::~Form() = default;

int Form::Run() {
  try {
    Load();
    if (visible_) {
      // Raised here rather than on a focus event: a bare X server sends none, and a window
      // manager may send several. Activate must run once, before the first press.
      Activate();
    }
    for (;;) {
      std::optional<platform::Event> event = window_->NextEvent(true);
      if (!event) {
        return 1;
      }
      // Everything already waiting is handled before the one paint of this pass.
      do {
        Dispatch(*event);
      } while ((event = window_->NextEvent(false)));
      if (dirty_ || exposed_) {
        Paint();
      }
    }
  } catch (const ProgramEnded&) {
    return 0;
  }
}

void Form::DoEvents() {
  exposed_ = false;
  while (std::optional<platform::Event> event = window_->NextEvent(false)) {
    Dispatch(*event);
  }
  // Only what the window system lost is repainted here. Changes made by the handler that called
  // DoEvents are painted once it returns, so no frame ever shows half of a change.
  if (exposed_) {
    Paint();
  }
}

void Form::End() { throw ProgramEnded{}; }

float Form::Width() const {
  return Reach(window_->WidthPixels(), window_->Scale(), window_->Parts(), &platform::Rect::x,
               &platform::Rect::width);
}

float Form::Height() const {
  return Reach(window_->HeightPixels(), window_->Scale(), window_->Parts(), &platform::Rect::y,
               &platform::Rect::height);
}

void Form::SetVisible(bool visible) {
  assert(visible || !visible_);  // nothing hides the window once it is shown
  if (visible && !visible_) {
    visible_ = true;
    window_->Show();
    Paint();
  }
}

void Form::AddImage(Image& image) {
  image.SetDisplayScale(window_->Scale());
  objects_.push_back({&image, &image, nullptr});
}

void Form::AddLabel(Label& label) { objects_.push_back({&label, nullptr, &label}); }

void Form::FollowScale() {
  // When the display's scale changed, images take their pictures' sizes at the new one (and the
  // label is rendered anew when painted); positions in twips stay where they were.
  for (const Object& object : objects_) {
    if (object.image) {
      object.image->SetDisplayScale(window_->Scale());
    }
  }
}

platform::Frame Form::CurrentFrame() {
  FollowScale();
  const float scale = window_->Scale();
  const std::vector<platform::WindowPart> parts = window_->Parts();
  platform::Frame frame;
  for (const Object& object : objects_) {
    const Control& control = *object.control;
    if (!control.Visible) {
      continue;
    }
    const platform::Picture* picture =
        object.image ? object.image->GetPicture() : object.label->Rendered(*window_, platform_);
    if (!picture) {
      continue;
    }
    // A picture of the screen is the window's own pixels, whatever the parts' scales.
    if (parts.empty() || !(object.label || picture->Logical())) {
      frame.push_back({picture, platform::PixelsFromTwips(control.Left, scale),
                       platform::PixelsFromTwips(control.Top, scale),
                       platform::PixelsFromTwips(control.Width, scale),
                       platform::PixelsFromTwips(control.Height, scale)});
      continue;
    }
    for (const platform::WindowPart& part : parts) {
      frame.push_back({picture, PixelsOnPart(control.Left, part.pixels.x, part.scale, scale),
                       PixelsOnPart(control.Top, part.pixels.y, part.scale, scale),
                       platform::PixelsFromTwips(control.Width, part.scale),
                       platform::PixelsFromTwips(control.Height, part.scale), part});
    }
  }
  return frame;
}

void Form::Dispatch(const platform::Event& event) {
  switch (event.kind) {
    // A handler's changes are painted after it returns, even if it painted in between.
    case platform::Event::Kind::KeyDown:
      KeyDown(event.keyCode, event.modifiers);
      dirty_ = true;
      break;
    case platform::Event::Kind::MouseDown: {
      FollowScale();
      const float scale = window_->Scale();
      float x = platform::TwipsFromPixels(event.x, scale);
      float y = platform::TwipsFromPixels(event.y, scale);
      for (const platform::WindowPart& part : window_->Parts()) {
        if (part.pixels.Contains(event.x, event.y)) {
          x = TwipsOnPart(event.x, part.pixels.x, part.scale, scale);
          y = TwipsOnPart(event.y, part.pixels.y, part.scale, scale);
        }
      }
      if (Control* target = ObjectAt(x, y); target && target->MouseDown) {
        target->MouseDown(event.button, event.modifiers, x - target->Left, y - target->Top);
        dirty_ = true;
      }
      break;
    }
    case platform::Event::Kind::Exposed:
      exposed_ = true;
      break;
    case platform::Event::Kind::Closed:
      End();
  }
}

Control* Form::ObjectAt(float x, float y) {
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    if (it->control->Visible && it->control->Contains(x, y)) {
      return it->control;
    }
  }
  return nullptr;
}

void Form::Paint() {
  dirty_ = false;
  exposed_ = false;
  if (visible_) {
    window_->Present(CurrentFrame());
  }
}

}  // namespace riddled::forms
