// What a person hands the app's executable: a UI script, and the command line
// split into arguments the way a shell would hand them over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QVSite/Runner/LaunchOptions.h"
#include "QVSite/Runner/ScriptParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)QVSite::Runner::ScriptParser::parse(text);

    std::vector<std::string> arguments;
    std::string argument;
    for (char c : text) {
        if (c == '\n') {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument += c;
        }
    }
    arguments.push_back(argument);
    (void)QVSite::Runner::LaunchOptions::parse(arguments);
    return 0;
}
