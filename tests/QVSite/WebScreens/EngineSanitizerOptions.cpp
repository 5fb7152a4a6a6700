#include <filesystem>
#include <string>

// The engine's script library is built without RTTI. When it releases a shared
// pointer, the release code it runs is this program's instrumented copy, whose
// type check cannot read the library's objects. Only that check, only in the
// standard library's shared-pointer code, is silenced.
extern "C" const char* __ubsan_default_options() {
    static const std::string options = "print_stacktrace=1:suppressions=" +
                                       (std::filesystem::path(__FILE__).parent_path() / "engine-ubsan.supp").string();
    return options.c_str();
}
