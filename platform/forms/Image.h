// A windowless image object: shows its picture unscaled from its top-left corner.
#pragma once

#include "platform/Picture.h"
#include "platform/Twips.h"
#include "platform/forms/Control.h"

namespace riddled::forms {

class Image : public Control {
 public:
  const platform::Picture* GetPicture() const { return picture_.get(); }

  // With stretching off the object takes the picture's size; the previous picture is released.
  void SetPicture(platform::PicturePtr picture) {
    picture_ = std::move(picture);
    FitPicture();
  }

  // The display scale the form is shown at, which the size of a picture of screen pixels depends
  // on; the form sets it, and the object takes its picture's size again when it changes.
  void SetDisplayScale(float scale) {
    if (scale != scale_) {
      scale_ = scale;
      FitPicture();
    }
  }

 private:
  void FitPicture() {
    if (picture_) {
      // A picture in logical pixels keeps its size in twips at every scale: the hole is always
      // 480 twips, 32 pixels at scale 1 and 64 at scale 2.
      const float scale = picture_->Logical() ? 1.0f : scale_;
      Width = platform::TwipsFromPixels(picture_->WidthPixels(), scale);
      Height = platform::TwipsFromPixels(picture_->HeightPixels(), scale);
    }
  }

  platform::PicturePtr picture_;
  float scale_ = 1.0f;
};

}  // namespace riddled::forms
