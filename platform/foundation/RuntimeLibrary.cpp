/*
 * Opens a shared library on first use and looks functions up in it; symbol() goes through find()
 * and find() through load(), so callers need not open it first.
 */
#include "foundation/RuntimeLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace foundation {

bool RuntimeLibrary::load(std::string* error) {
    std::call_once(opened_, [this] {
        handle_ = dlopen(fileName_, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* reason = dlerror();
            error_ = std::string("cannot open ") + fileName_ + ": " + (reason ? reason : "unknown reason");
        }
    });
    // call_once has published handle_ and error_ by now, so both are read without a lock.
    if (error) *error = error_;
    return handle_ != nullptr;
}

void* RuntimeLibrary::find(const char* name) { return load() ? dlsym(handle_, name) : nullptr; }

void* RuntimeLibrary::symbol(const char* name) {
    void* found = find(name);
    if (!found) {
        // error_ is filled only when opening failed; empty here, it means the library opened but
        // lacks the name.
        const std::string reason = error_.empty() ? std::string(name) + " is missing from " + fileName_ : error_;
        std::fprintf(stderr, "%s: %s\n", layer_, reason.c_str());
        std::abort();
    }
    return found;
}

}  // namespace foundation
