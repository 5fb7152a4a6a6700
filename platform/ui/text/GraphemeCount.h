#pragma once

#include <cstddef>
#include <string_view>

namespace ui {

// The number of user-perceived characters (extended grapheme clusters) in UTF-8 text:
// an emoji with its modifiers, a flag or a letter with combining marks counts once.
// Bytes that are not valid UTF-8 are read as replacement characters.
std::size_t graphemeCount(std::string_view utf8);

}  // namespace ui
