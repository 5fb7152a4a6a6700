#pragma once

#include <cstdint>
#include <string>

#include "ui/graphics/Color.h"

namespace testsupport {

// The pictures the demo platform serves, drawn so that a person sees what each one is.
// Each is a PNG file's bytes.
struct DemoPictures {
    // The notice that pops up over the first page: its words on `background`, which also
    // fills a margin all round.
    static std::string notice(const ui::Color& background);
    // The whole-screen launch advertisement, on `background` with a margin of it all round.
    static std::string launchAd(const ui::Color& background);
    // A member's picture, which the room cards also show as the room's cover: the first
    // character of the nickname on the member's colour.
    static std::string avatar(const std::string& nick, std::int64_t rgb);
    // The site's logo, which pages share and show in the gallery.
    static std::string logo();
    // The QR code a page hands over to be saved: a drawn stand-in that says what it is.
    static std::string qrCode();
};

}  // namespace testsupport
