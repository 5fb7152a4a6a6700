#pragma once

#include "ui/Color.h"

namespace QVSite {

// The title colour of the share buttons: a mid grey, made once.
const ui::Color& shareButtonTitleColor();

}  // namespace QVSite
