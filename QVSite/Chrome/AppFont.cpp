/*
 * Looks the app's font up by name and falls back to the system font at the same size.
 */
#include "QVSite/Chrome/AppFont.h"

namespace QVSite {

const std::string& appFontName() {
    static const std::string name = "STHeitiSC-Medium";
    return name;
}

ui::Font appFont(double size) {
    if (auto font = ui::Font::named(appFontName(), size)) return *font;
    return ui::Font::system(size);
}

}  // namespace QVSite
