// Event delivery, hit-testing and painting of a form.
#include "platform/forms/Form.h"

#include <cassert>

#include "platform/Twips.h"
#include "platform/forms/Image.h"
#include "platform/forms/Label.h"

namespace riddled::forms {

namespace {

// Thrown by End and caught by Run, so that End unwinds every handler in progress.
struct ProgramEnded {};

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
  return platform::TwipsFromPixels(window_->WidthPixels(), window_->Scale());
}

float Form::Height() const {
  return platform::TwipsFromPixels(window_->HeightPixels(), window_->Scale());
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
  platform::Frame frame;
  for (const Object& object : objects_) {
    const Control& control = *object.control;
    if (!control.Visible) {
      continue;
    }
    const platform::Picture* picture =
        object.image ? object.image->GetPicture() : object.label->Rendered(*window_, platform_);
    if (picture) {
      frame.push_back({picture, platform::PixelsFromTwips(control.Left, scale),
                       platform::PixelsFromTwips(control.Top, scale),
                       platform::PixelsFromTwips(control.Width, scale),
                       platform::PixelsFromTwips(control.Height, scale)});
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
      const float x = platform::TwipsFromPixels(event.x, window_->Scale());
      const float y = platform::TwipsFromPixels(event.y, window_->Scale());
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
