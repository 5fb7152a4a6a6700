#include "QVSite/Runner/AppLauncher.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <variant>

#include "QVSite/AppDelegate.h"
#include "QVSite/Runner/ScriptParser.h"
#include "QVSite/Runner/ScriptRunner.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Sandbox.h"
#include "net/NetworkSettings.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "web/DesktopWindow.h"
#include "web/Engine.h"
#include "web/WebsiteDataStore.h"

namespace QVSite::Runner {

namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Interrupts stop the main queue from a thread of their own rather than at any point.
// Only SIGINT and SIGTERM are held back from the app's threads: the web engine pauses
// threads with SIGUSR1 while its collector scans their stacks, so a thread that blocks
// SIGUSR1 never pauses and the engine waits for it for good.
class InterruptWatch {
public:
    InterruptWatch() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        thread_ = std::thread([this] {
            int received = 0;
            sigwait(&signals_, &received);
            if (!ending_) dispatch::MainQueue::shared().stop();
        });
    }
    ~InterruptWatch() {
        // A signal of its own set wakes the watcher, which then only ends.
        ending_ = true;
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
    }

private:
    sigset_t signals_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};

}  // namespace

int AppLauncher::run(const LaunchOptions& options, std::ostream& out, std::ostream& err) {
    auto& queue = dispatch::MainQueue::shared();
    queue.adoptCurrentThread();

    foundation::Bundle::setMainPath(options.bundle.empty() ? std::string(QV_RESOURCES_DIR) : options.bundle);
    auto& bundle = foundation::Bundle::main();
    if (!bundle.infoString("QVSiteId")) {
        err << "qvsite: the bundle " << bundle.path().string() << " has no Info.plist with a text QVSiteId\n";
        return 2;
    }
    std::optional<std::filesystem::path> home;
    if (!options.home.empty()) {
        home = options.home;
    } else {
        home = foundation::Sandbox::defaultHome(*bundle.infoString("QVSiteId"));
        if (!home) {
            err << "qvsite: the site id is no folder name; give --home\n";
            return 2;
        }
    }
    foundation::Sandbox::setHome(*home);

    auto& network = net::NetworkSettings::shared();
    std::vector<std::string> mappedHosts;
    for (const auto& entry : options.connectTo) {
        auto host = LaunchOptions::connectToHost(entry);
        size_t first = entry.find(':');
        size_t second = entry.find(':', first + 1);
        size_t third = entry.find(':', second + 1);
        network.setConnectTo(*host, std::stoi(entry.substr(first + 1, second - first - 1)),
                             entry.substr(second + 1, third - second - 1), std::stoi(entry.substr(third + 1)));
        mappedHosts.push_back(*host);
    }
    for (const auto& file : options.trustedCas) {
        std::string problem;
        if (!network.addTrustedCaFile(file, &problem)) {
            err << "qvsite: --trust-ca " << file << ": " << problem << "\n";
            return 2;
        }
    }
    if (options.screenSize) {
        ui::Screen::main().setSize({double(options.screenSize->first), double(options.screenSize->second)});
    }

    std::vector<ScriptAction> actions;
    if (!options.script.empty()) {
        auto text = readFile(options.script);
        if (!text) {
            err << "qvsite: cannot read the script " << options.script << "\n";
            return 2;
        }
        auto parsed = ScriptParser::parse(*text);
        if (auto* problem = std::get_if<ScriptParser::Error>(&parsed)) {
            err << options.script << ":" << problem->line << ": " << problem->message << "\n";
            return 2;
        }
        actions = std::get<std::vector<ScriptAction>>(std::move(parsed));
    }

    std::string engineProblem;
    const auto engineStart = std::chrono::steady_clock::now();
    if (!web::Engine::start(&engineProblem)) {
        err << "qvsite: the web engine cannot start: " << engineProblem << "\n";
        return 2;
    }
    auto store = web::WebsiteDataStore::defaultDataStore();
    if (!options.webProxy.empty()) store->setHttpProxy(options.webProxy, {"127.0.0.1", "localhost"});
    if (!options.webCertificate.empty()) {
        auto pem = readFile(options.webCertificate);
        if (!pem) {
            err << "qvsite: cannot read --web-certificate " << options.webCertificate << "\n";
            return 2;
        }
        for (const auto& host : mappedHosts) {
            if (!store->allowCertificateForHost(*pem, host)) {
                err << "qvsite: --web-certificate " << options.webCertificate << " holds no certificate\n";
                return 2;
            }
        }
    }

    if (options.timings) {
        err << "timing: web engine started in "
            << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - engineStart).count()
            << " ms" << std::endl;
    }

    InterruptWatch interrupts;
    auto& application = ui::Application::shared();
    auto delegate = std::make_shared<AppDelegate>();
    application.setDelegate(delegate);
    application.setApplicationState(ui::ApplicationState::Inactive);
    int status = 0;
    std::unique_ptr<web::DesktopWindow> desktop;
    queue.post([&] {
        delegate->didFinishLaunchingWithOptions(application, foundation::Json());
        application.setApplicationState(ui::ApplicationState::Active);
        if (actions.empty()) {
            // Without a script the app is for a person: its windows show on the desktop
            // until the person closes them.
            desktop = std::make_unique<web::DesktopWindow>(bundle.infoString("CFBundleDisplayName").value_or("QVSite"));
            desktop->setCloseHandler([&queue] { queue.stop(); });
            return;
        }
        auto runner = std::make_shared<ScriptRunner>(std::move(actions), options.script, out, err);
        runner->start([&status, &queue](int result) {
            status = result;
            queue.stop();
        });
    });
    queue.runForever();
    desktop.reset();
    return status;
}

}  // namespace QVSite::Runner
