// The presses that shoot: each visible object turns its press into window twips.
#pragma once

#include <functional>

#include "platform/forms/Image.h"
#include "platform/forms/Label.h"

namespace riddled::shooting {

// Any button, with any keys held, shoots; only presses are handled.
void ConnectPressHandlers(forms::Image& Picture1, forms::Image& Image1, forms::Label& Label1,
                          const std::function<void(float x, float y)>& PMuz);

}  // namespace riddled::shooting
