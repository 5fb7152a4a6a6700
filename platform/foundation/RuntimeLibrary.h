#pragma once

#include <mutex>
#include <string>

namespace foundation {

// A shared library the program opens on its first call into it rather than through the
// program loader: a start that does not need it does not wait for it to be mapped and
// bound. A module defines each function it calls (with the library's own declaration, so
// that the compiler checks it) and forwards it to symbol(); callers call the functions as
// usual.
class RuntimeLibrary {
public:
    // `fileName` carries the major version the program was built against; `layer` names
    // the program's part in the message that ends the program when the library is missing.
    RuntimeLibrary(const char* fileName, const char* layer) : fileName_(fileName), layer_(layer) {}
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // Opens the library once for the process, never closing it (other threads may be in
    // it at exit); false, with the reason, when it cannot be opened.
    bool load(std::string* error = nullptr);
    // The library's function of that name. A call with no function to run it cannot
    // answer anything meaningful, so the program stops with the reason.
    void* symbol(const char* name);
    // The same, or null when the library cannot be opened or has no such function.
    void* find(const char* name);

private:
    const char* fileName_;
    const char* layer_;
    std::once_flag opened_;
    void* handle_ = nullptr;
    std::string error_;
};

}  // namespace foundation
