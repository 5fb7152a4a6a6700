#pragma once

#include <string>

namespace foundation {

class Uuid {
public:
    // A random (version 4) UUID as upper-case 8-4-4-4-12 text, from the system's secure random source.
    static std::string generate();
};

}  // namespace foundation
