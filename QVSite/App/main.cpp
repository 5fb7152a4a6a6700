// The qvsite process: reads the command line and runs the app.
#include <malloc.h>

#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "QVSite/App/Environment.h"
#include "QVSite/Runner/AppLauncher.h"
#include "QVSite/Runner/LaunchOptions.h"
#include "web/Engine.h"

#ifdef QV_UBSAN_SUPPRESSIONS
// The sanitizer build: the web engine's script library is built without RTTI, so the
// type check of shared-pointer releases it runs through our code cannot read its objects.
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:suppressions=" QV_UBSAN_SUPPRESSIONS; }
#endif

int main(int argc, char** argv) {
    web::Engine::prepareProcess();
    // Video frames, picture and upload buffers go back to the system when freed. Left to
    // itself the allocator raises this threshold after the first large free and keeps every
    // later buffer in its heaps, where the memory stays with the process.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    using QVSite::Runner::LaunchOptions;
    auto parsed = LaunchOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (auto* problem = std::get_if<LaunchOptions::Error>(&parsed)) {
        std::cerr << "qvsite: " << problem->message << "\n" << LaunchOptions::usage();
        return 2;
    }
    const auto& options = std::get<LaunchOptions>(parsed);
    if (options.help) {
        std::cout << LaunchOptions::usage();
        return 0;
    }
    // The one place that reaches for the process's own objects: everything below is handed them.
    const auto& environment = QVSite::Environment::processDefault();
    int status = QVSite::Runner::AppLauncher::run(environment, options, std::cout, std::cerr);
    std::cout.flush();
    std::cerr.flush();
    // The web engine's threads and the fixtures' sockets are not torn down one by one.
    std::_Exit(status);
}
