#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "QVSite/Runner/ScriptAction.h"

namespace QVSite::Runner {

// Reads a UI script: one action a line, words separated by blanks, texts in double
// quotes (with \" \\ \n \t and \uXXXX escapes), numbers as plain decimals; blank lines and
// lines that start with "#" are skipped. The script is outside input, so anything
// else is refused: an unknown action, a missing or extra argument, a bad escape, an
// unterminated text, a number out of range, a line that is not UTF-8.
class ScriptParser {
public:
    struct Error {
        int line = 0;
        std::string message;
    };
    using Result = std::variant<std::vector<ScriptAction>, Error>;

    static Result parse(std::string_view script);
};

}  // namespace QVSite::Runner
