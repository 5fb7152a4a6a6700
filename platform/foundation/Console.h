#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// The app's diagnostic output: whole lines on stdout, one at a time from any thread.
class Console {
public:
    // Writes line and a newline to stdout under one lock, so lines from different threads never interleave.
    static void print(std::string_view line);

    // While alive, also records every printed line (from any thread). Captures may nest; each sees
    // the lines printed during its own lifetime.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        std::vector<std::string> lines() const;
        // Whether some recorded line contains text.
        bool contains(std::string_view text) const;

    private:
        friend class Console;
        void record(std::string_view line);

        mutable std::mutex mutex_;
        std::vector<std::string> lines_;
    };
};

}  // namespace foundation
