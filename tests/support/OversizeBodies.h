#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Page message bodies far over the bridge's limits, as script expressions that a page evaluates.
struct OversizeBody {
    const char* name;
    const char* script;
    // The page message whose shape it has.
    const char* message;
    // What the app's console line says about it.
    const char* refusal;
    // The engine itself drops a body this deep on its way to the app, which then never sees it.
    bool droppedByTheEngine = false;
};

inline const std::vector<OversizeBody>& oversizeBodies() {
    static const std::vector<OversizeBody> bodies = {
        {"a 20 MiB text", "'x'.repeat(20 * 1024 * 1024)", "setTitle", "larger than"},
        {"a 5 MiB text inside an object", "({text: 'x'.repeat(5 * 1024 * 1024)})", "setTitle", "larger than"},
        {"100,000 picture addresses",
         "(function () { var urls = []; for (var i = 0; i < 100000; i++) "
         "urls.push('https://cdn.example/pictures/' + i + '.png'); return {pictureUrls: urls, startPicIndex: 0}; })()",
         "showPictures", "larger than"},
        {"a cyclic object", "(function () { var o = {a: 1}; o.self = o; return o; })()", "setTitle", "deeper than"},
        {"100,000-deep nesting",
         "(function () { var top = {}, at = top; for (var i = 0; i < 100000; i++) { at.x = {}; at = at.x; } "
         "return top; })()",
         "setTitle", "deeper than", true},
        // As deep as the engine still hands a body on.
        {"20,000-deep nesting",
         "(function () { var top = [], at = top; for (var i = 0; i < 20000; i++) { at.push([]); at = at[0]; } "
         "return top; })()",
         "setTitle", "deeper than"},
    };
    return bodies;
}

// The body as a page can post it past the frame script's measure: a member that shows the
// body only from its second read on, the engine's, after the frame script has measured 0.
inline std::string readLate(const std::string& body) {
    return "(function () { var body = " + body +
           ", reads = 0; return {get late() { reads += 1; return reads > 1 ? body : 0; }}; })()";
}

}  // namespace testsupport
