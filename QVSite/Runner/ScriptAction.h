#pragma once

#include <string>
#include <variant>

namespace QVSite::Runner {

// One line of a UI script, as parsed. Every action names the line it came from.
struct ScriptAction {
    enum class Kind {
        Tap,         // tap "TEXT": the view showing TEXT, else the one with TEXT as accessibility label
        TapAt,       // tapat X Y: whatever the window shows at that point (both wait for it to take touches)
        Swipe,       // swipe "left" | "right": the paged scroll view in front to its next or previous page;
                     // swipe "down": the list in front pulled down to refresh
        Type,        // type "TEXT": into the focused text field or text view
        Key,         // key "NAME": a key pressed in the focused text field or text view ("Return", "BackSpace")
        Wait,        // wait "TEXT" [SECONDS]: until what tap "TEXT" would find is shown
        WaitPage,    // waitpage "TEXT" [SECONDS]: until the front page's text holds TEXT
        Eval,        // eval "SCRIPT": in the front page; the answer goes to the output
        Snapshot,    // snapshot "FILE.png": the key window as a PNG
        Dump,        // dump: the key window's view tree to the output
        Pause,       // pause SECONDS: lets the app run that long
        Background,  // background: the app leaves the screen, as when the person goes to the home screen
        Foreground,  // foreground: the app comes back from the background and becomes active
        Quit,        // quit: ends the app here, as the system ends it (the script's last line does too)
    };
    Kind kind = Kind::Dump;
    std::string text;
    double seconds = 0;
    // tapat's point in window coordinates.
    double x = 0;
    double y = 0;
    int line = 0;
};

// The default time a wait allows, in seconds.
inline constexpr double defaultWaitSeconds = 20;
// The longest wait or pause a script may ask for, in seconds.
inline constexpr double longestWaitSeconds = 600;

}  // namespace QVSite::Runner
