#pragma once

namespace ui {

// Horizontal alignment of lines of text. Natural is left for the left-to-right texts the app shows.
enum class TextAlignment { Left, Center, Right, Natural, Justified };

// What happens to text that does not fit its width or its number of lines.
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncatingHead, TruncatingTail, TruncatingMiddle };

// Where a block of text sits vertically in the rectangle it is drawn into
// (labels centre their text; text views start at the top).
enum class TextVerticalAlignment { Top, Center };

}  // namespace ui
