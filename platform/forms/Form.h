// A form: the program's one window, its windowless objects in stacking order, and its events.
#pragma once

#include <memory>
#include <vector>

#include "platform/Frame.h"
#include "platform/Platform.h"
#include "platform/forms/Control.h"

namespace riddled::forms {

class Image;
class Label;

class Form {
 public:
  Form(platform::Platform& platform, const platform::WindowSettings& settings);
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // Raises Load, then Activate once the window is shown, then delivers events until End.
  // Returns the exit status: 0 after End, non-zero when the window system went away.
  int Run();

  // Runs every event that is waiting, then returns.
  void DoEvents();

  // Ends the program at once: no further handler runs, also when called inside DoEvents.
  [[noreturn]] void End();

  // The form's size: the whole area the window covers, in twips.
  float Width() const;
  float Height() const;

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // What the window shows now, bottom layer first.
  platform::Frame CurrentFrame();

  platform::Window& GetWindow() { return *window_; }
  platform::Platform& GetPlatform() { return platform_; }

 protected:
  virtual void Load() {}
  virtual void Activate() {}
  // Every key press reaches the form first.
  virtual void KeyDown(int /*KeyCode*/, platform::Modifiers /*Shift*/) {}

  // Objects are stacked in the order they are added, the first at the bottom.
  void AddImage(Image& image);
  void AddLabel(Label& label);

 private:
  struct Object {
    Control* control;
    Image* image;
    Label* label;
  };

  void FollowScale();
  void Dispatch(const platform::Event& event);
  Control* ObjectAt(float x, float y);
  void Paint();

  platform::Platform& platform_;
  std::unique_ptr<platform::Window> window_;
  std::vector<Object> objects_;
  bool visible_ = false;
  bool dirty_ = false;
  bool exposed_ = false;
};

}  // namespace riddled::forms
