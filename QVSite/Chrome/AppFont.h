#pragma once

#include <string>

#include "ui/text/Font.h"

namespace QVSite {

// The font name of the app's own labels, titles and buttons.
const std::string& appFontName();

// The app's font at a size; the system font when the name maps to nothing installed.
ui::Font appFont(double size);

}  // namespace QVSite
