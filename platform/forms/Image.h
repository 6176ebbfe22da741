// A windowless image object: shows its picture unscaled from its top-left corner.
#pragma once

#include "platform/Picture.h"
#include "platform/Twips.h"
#include "platform/forms/Control.h"

namespace riddled::platform {

class Image : public Control {
 public:
  const Picture* GetPicture() const { return picture_.get(); }

  // With stretching off the object takes the picture's size; the previous picture is released.
  void SetPicture(PicturePtr picture) {
    picture_ = std::move(picture);
    if (picture_) {
      Width = TwipsFromPixels(picture_->WidthPixels());
      Height = TwipsFromPixels(picture_->HeightPixels());
    }
  }

 private:
  PicturePtr picture_;
};

}  // namespace riddled::platform
