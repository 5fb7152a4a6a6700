// The demo platform: the fake platform of the tests as one standalone loopback
// server, for scripts/run and for anyone who wants to try the app. It prints the
// arguments that point qvsite at it and serves until interrupted.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "support/app/DemoSite.h"

namespace {

int stopPipe[2] = {-1, -1};

// Only what a signal handler may do: one write.
void onStopSignal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!write(stopPipe[1], &byte, 1);
    errno = saved;
}

int usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "qv-demo-platform: " << problem << "\n";
    std::cerr
        << "usage: qv-demo-platform [--nav t1..t6] [--state DIR] [--bundle DIR] [--password TEXT] [--live on|off]\n"
           "  --nav       the site's navigation type (default t1)\n"
           "  --state     where the certificates and the app's arguments are written\n"
           "              (default: a new temporary folder)\n"
           "  --bundle    the app bundle whose Info.plist names the push keys\n"
           "  --password  the log-in password of the demo accounts, demo and xiaolin\n"
           "              (default demo)\n"
           "  --live      the live room's broadcast: a synthetic camera on a local RTMP\n"
           "              server and, after its first seconds, their replay in a local\n"
           "              storage server (on or off, default on)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    testsupport::DemoSite::Options options;
    options.broadcast = true;
    std::string state;
    std::string bundle = QV_RESOURCES_DIR;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") return usage("");
        if (i + 1 >= argc) return usage("missing value for " + option);
        std::string value = argv[++i];
        if (option == "--nav") {
            if (!testsupport::DemoSite::isNavType(value)) return usage("--nav takes t1 to t6, not " + value);
            options.navType = value;
        } else if (option == "--state") {
            state = value;
        } else if (option == "--bundle") {
            bundle = value;
        } else if (option == "--password") {
            if (value.empty()) return usage("--password must not be empty");
            options.password = value;
        } else if (option == "--live") {
            if (value != "on" && value != "off") return usage("--live takes on or off, not " + value);
            options.broadcast = value == "on";
        } else {
            return usage("unknown option " + option);
        }
    }
    if (state.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-demo-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return usage("cannot make a temporary folder");
        state = pattern;
    }
    std::error_code error;
    std::filesystem::create_directories(state, error);
    if (error) return usage("cannot make " + state + ": " + error.message());

    // Interrupts end the run through the main queue rather than at any point, so that the
    // servers it started are stopped. A handler, not the signals blocked for a waiting
    // thread: the engine's libraries start threads of their own before main, which do not
    // block them, and the one that took the signal would end the process on the spot.
    if (pipe2(stopPipe, O_CLOEXEC) != 0) return usage("cannot make a pipe");
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    dispatch::MainQueue::shared().adoptCurrentThread();
    foundation::Bundle::setMainPath(bundle);
    // With the build's messaging keys the demo members get chat accounts the app can sign in to.
    testsupport::DemoSite::useBuildMessagingKeys();
    try {
        testsupport::DemoSite site(options);
        const auto arguments = site.appArguments(state);
        const std::filesystem::path argumentsFile = std::filesystem::path(state) / "app-arguments";
        {
            std::ofstream out(argumentsFile, std::ios::trunc);
            for (const auto& argument : arguments) out << argument << "\n";
        }
        std::cout << "demo platform: site https://" << testsupport::DemoSite::siteHost << "/ (navigation "
                  << options.navType << "), https on 127.0.0.1:" << site.platform().httpsPort()
                  << ", http on 127.0.0.1:" << site.platform().httpPort() << ", engine proxy " << site.proxy().uri()
                  << "\n"
                  << "demo platform: "
                  << (site.chat() ? "chat on 127.0.0.1:" + std::to_string(site.chat()->port())
                                  : std::string("no chat (the build has no messaging keys)"))
                  << "\n"
                  << "demo platform: the app's arguments, one a line, are in " << argumentsFile.string() << ":\n";
        for (const auto& argument : arguments) std::cout << "  " << argument << "\n";
        std::cout << std::flush;

        std::thread waiter([] {
            char byte = 0;
            while (read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
            }
            // Posted, not called: a stop that came before the queue began turning would be lost.
            dispatch::MainQueue::shared().post([] { dispatch::MainQueue::shared().stop(); });
        });
        dispatch::MainQueue::shared().runForever();
        waiter.join();
        std::cout << "demo platform: stopped\n";
    } catch (const std::exception& failure) {
        std::cerr << "qv-demo-platform: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
