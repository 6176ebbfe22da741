// The program's one window, its stored layout and its start-up, activation and exit.
#include "app/Form1.h"

#include <string>

#include "platform/PlatformError.h"
#include "platform/Twips.h"
#include "resources/Credit.h"
#include "resources/Pictures.h"
#include "shooting/PressHandlers.h"
#include "shooting/Shot.h"

namespace riddled::app {

namespace {

platform::WindowSettings StoredSettings() {
  platform::WindowSettings settings;
  settings.caption = "Form1";
  settings.icon = resources::HolePicture();
  settings.pointer = resources::GunSightPicture();
  return settings;
}

platform::TextStyle CreditStyle() {
  platform::TextStyle style;
  style.font = {.name = "Arial", .points = 21.75f, .bold = true, .italic = true, .charset = 204};
  style.colour = {.red = 0, .green = 0, .blue = 255};
  return style;
}

}  // namespace

Form1::Form1(platform::Platform& platform)
    : Form(platform, StoredSettings()), mmc(platform), capture_(*this, Picture1) {
  // The stored layout, in twips. The hole waits above the top edge until the first shot.
  Picture1.Left = 0;
  Picture1.Top = 0;
  Picture1.Width = 1575;
  Picture1.Height = 975;
  Image1.SetPicture(GetWindow().LoadPicture(resources::HolePicture()));
  Image1.Left = 1800;
  Image1.Top = -1000;
  Label1.Left = 240;
  Label1.Top = 240;
  Label1.Width = 6495;
  Label1.Height = 1215;
  Label1.Caption = std::string(resources::CreditText());
  Label1.Style = CreditStyle();
  // Monitors of different sizes leave parts of the window that no monitor shows, its top-left
  // corner among them; the credit line then goes to the same place on the nearest monitor.
  const float scale = GetWindow().Scale();
  const platform::PixelPoint stored{platform::PixelsFromTwips(Label1.Left, scale),
                                    platform::PixelsFromTwips(Label1.Top, scale)};
  if (const platform::PixelPoint shown = GetWindow().ShownPlace(stored); shown != stored) {
    Label1.Left += platform::TwipsFromPixels(shown.x - stored.x, scale);
    Label1.Top += platform::TwipsFromPixels(shown.y - stored.y, scale);
  }
  AddImage(Picture1);
  AddImage(Image1);
  AddLabel(Label1);
  shooting::ConnectPressHandlers(Picture1, Image1, Label1,
                                 [this](float x, float y) { PMuz(x, y); });
}

void Form1::PMuz(float x, float y) { shooting::PMuz({Busy, mmc, capture_, Image1}, x, y); }

void Form1::Load() {
  // The credit line is rendered first, while the screen read ahead is still on its way: the
  // first frame then waits for the screen alone. Painting finds it rendered.
  Label1.Rendered(GetWindow(), GetPlatform());
  // The desktop is taken while the window is hidden, so the picture never shows the window.
  capture_.RequestCapture();
  capture_.CollectCapture();
  SetVisible(true);
}

void Form1::Activate() {
  Picture1.Height = Height();
  Picture1.Width = Width();
  try {
    mmc.FileName = GetPlatform().ProgramDirectory() / "Boom.wav";
  } catch (const platform::PlatformError& error) {
    // Never a sound from anywhere else: with no folder of its own the program is silent.
    GetPlatform().Warn(platform::Concern::Sound,
                       std::string(error.what()) + "; carrying on without sound");
    return;
  }
  mmc.Command("Open");
}

void Form1::KeyDown(int KeyCode, platform::Modifiers /*Shift*/) {
  if (KeyCode == platform::kKeyEscape) {
    End();
  }
}

}  // namespace riddled::app
