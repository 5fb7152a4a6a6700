/*
 * Counts the cursor positions Pango finds in the text, after replacing malformed bytes so that
 * Pango can read it.
 */
#include "ui/text/GraphemeCount.h"

#include <glib.h>
#include <pango/pango.h>

#include <string>
#include <vector>

namespace ui {

std::size_t graphemeCount(std::string_view utf8) {
    if (utf8.empty()) return 0;
    // Pango needs valid UTF-8.
    std::string text(utf8);
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        text = valid;
        g_free(valid);
    }
    glong characters = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
    std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(characters) + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                        static_cast<int>(attrs.size()));
    std::size_t count = 0;
    // Entry 0 is the start of the text and ends no cluster. Each later cursor position closes one:
    // "e" with a combining accent has three entries and counts 1.
    for (std::size_t i = 1; i < attrs.size(); ++i)
        if (attrs[i].is_cursor_position) ++count;
    return count;
}

}  // namespace ui
