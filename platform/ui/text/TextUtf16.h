#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 <-> UTF-16 conversions: the app keeps text in UTF-8 but counts ranges and
// lengths in UTF-16 units as the platform does. Malformed input never fails: bad
// bytes and lone surrogates become U+FFFD.
namespace ui {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);
std::size_t utf16Length(std::string_view utf8);
// Byte offset in `utf8` of the UTF-16 offset `utf16Offset` (clamped to the text; an offset
// inside a surrogate pair maps to the start of its code point).
std::size_t utf8OffsetOfUtf16(std::string_view utf8, std::size_t utf16Offset);
// UTF-16 offset of the byte offset `byteOffset` (clamped; inside a sequence maps to its start).
std::size_t utf16OffsetOfUtf8(std::string_view utf8, std::size_t byteOffset);

}  // namespace ui
