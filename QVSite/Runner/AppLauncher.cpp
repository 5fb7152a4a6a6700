#include "QVSite/Runner/AppLauncher.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <variant>

#include "QVSite/App/AppDelegate.h"
#include "QVSite/App/Environment.h"
#include "QVSite/Runner/InterruptWatch.h"
#include "QVSite/Runner/ScriptParser.h"
#include "QVSite/Runner/ScriptRunner.h"
#include "QVSite/Runner/Termination.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/ProcessMemory.h"
#include "foundation/Sandbox.h"
#include "net/HttpEngine.h"
#include "net/NetworkSettings.h"
#include "net/TrustBundleFile.h"
#include "ui/controllers/Application.h"
#include "ui/controllers/Screen.h"
#include "ui/text/TextLayout.h"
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

// Points the web engine at the demo's or a test's platform: its proxy, and its server
// certificate for every host the platform answers (`hosts`). Returns what is wrong, empty when nothing.
std::string applyWebOptions(web::WebsiteDataStore& store, const LaunchOptions& options,
                            const std::vector<std::string>& hosts) {
    if (!options.webProxy.empty()) store.setHttpProxy(options.webProxy, {"127.0.0.1", "localhost"});
    if (options.webCertificate.empty()) return {};
    auto pem = readFile(options.webCertificate);
    if (!pem) return "cannot read --web-certificate " + options.webCertificate;
    if (!hosts.empty() && !store.allowCertificateForHosts(*pem, hosts))
        return "--web-certificate " + options.webCertificate + " holds no certificate";
    return {};
}

}  // namespace

int AppLauncher::run(const Environment& environment, const LaunchOptions& options, std::ostream& out,
                     std::ostream& err) {
    auto& queue = environment.mainQueue;
    queue.adoptCurrentThread();
    // Fonts load while the web engine starts; the first screen's labels then need none.
    ui::TextLayout::prepareInBackground();

    foundation::Bundle::setMainPath(options.bundle.empty() ? std::string(QV_RESOURCES_DIR) : options.bundle);
    // The site id only names the default sandbox: the app runs without one.
    auto& bundle = environment.bundle;
    std::optional<std::filesystem::path> home;
    if (!options.home.empty()) {
        home = options.home;
    } else if (auto siteId = bundle.infoString("QVSiteId")) {
        home = foundation::Sandbox::defaultHome(*siteId);
        if (!home) {
            err << "qvsite: the site id \"" << *siteId << "\" is no folder name; give --home\n";
            return 2;
        }
    } else {
        err << "qvsite: the bundle " << bundle.path().string()
            << " has no Info.plist with a text QVSiteId to name the sandbox; give --home\n";
        return 2;
    }
    foundation::Sandbox::setHome(*home);

    auto& network = environment.network;
    std::vector<std::string> mappedHosts;
    for (const auto& entry : options.connectTo) {
        // Checked when the command line was read.
        const auto mapping = LaunchOptions::parseConnectTo(entry);
        network.setConnectTo(mapping->host, mapping->port, mapping->address, mapping->addressPort);
        mappedHosts.push_back(mapping->host);
    }

    // The web engine starts as soon as the sandbox that keeps its data is known, and with it
    // the web process for the first page: the engine's processes then start while the rest
    // of the launch is read and the first screens are built. The data store comes first:
    // its network process, which the first page's request waits for, needs no display and
    // so starts while GTK opens it. A failure is told below, after the launch's own problems.
    std::string engineProblem;
    const auto engineStart = std::chrono::steady_clock::now();
    std::shared_ptr<web::WebsiteDataStore> store;
    if (web::Engine::canStart(&engineProblem)) store = web::WebsiteDataStore::defaultDataStore();
    const bool engineStarted = store && web::Engine::start(&engineProblem);
    std::string webProblem;
    if (engineStarted) {
        store->startWebProcess();
        webProblem = applyWebOptions(*store, options, mappedHosts);
    }
    const std::chrono::duration<double, std::milli> engineTime = std::chrono::steady_clock::now() - engineStart;

    // Read with OpenSSL, which opens on its first call: before the HTTP engine loads libcurl
    // below, which takes the program loader's lock for a while, so that this does not wait.
    for (const auto& file : options.trustedCas) {
        std::string problem;
        if (!network.addTrustedCaFile(file, &problem)) {
            err << "qvsite: --trust-ca " << file << ": " << problem << "\n";
            return 2;
        }
    }
    // The platform's calls start with the first screens: their library loads now, once the
    // engine's own loading is done. Loading it takes the program loader's lock for a while,
    // so the engine's TLS module above is loaded first, not behind it.
    environment.http.prepare();
    if (options.screenSize) {
        environment.screen.setSize({double(options.screenSize->first), double(options.screenSize->second)});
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

    if (!engineStarted) {
        err << "qvsite: the web engine cannot start: " << engineProblem << "\n";
        return 2;
    }
    if (!webProblem.empty()) {
        err << "qvsite: " << webProblem << "\n";
        return 2;
    }

    if (options.timings) {
        err << "timing: web engine started in " << engineTime.count() << " ms" << std::endl;
    }

    auto& application = environment.application;
    auto delegate = std::make_shared<AppDelegate>(environment);
    application.setDelegate(delegate);
    application.setApplicationState(ui::ApplicationState::Inactive);
    int status = 0;
    bool ending = false;
    std::unique_ptr<web::DesktopWindow> desktop;
    std::shared_ptr<ScriptRunner> runner;
    std::unique_ptr<InterruptWatch> interrupts;
    // Whatever ends the app (a signal, the window's close button, the script) ends it the
    // same way: the script plays no further, the main queue stops turning here, and the
    // termination below follows.
    auto end = [&](int result) {
        if (ending) return;
        ending = true;
        interrupts->endBegun();
        if (runner) runner->stop();
        status = result;
        queue.stop();
    };
    interrupts = std::make_unique<InterruptWatch>(queue, [&] { end(status); });
    queue.post([&] {
        delegate->didFinishLaunchingWithOptions(application, foundation::Json());
        application.setApplicationState(ui::ApplicationState::Active);
        if (options.script.empty()) {
            // Without a script the app is for a person: its windows show on the desktop
            // until the person closes them. A script with no actions ends at once.
            desktop = std::make_unique<web::DesktopWindow>(bundle.infoString("CFBundleDisplayName").value_or("QVSite"));
            desktop->setCloseHandler([&] { end(0); });
            return;
        }
        runner = std::make_shared<ScriptRunner>(environment, std::move(actions), options.script, out, err);
        if (options.timings) runner->reportPeakMemoryAtSnapshots();
        runner->start([&](int result) { end(result); });
    });
    queue.runForever();
    // The window goes at once; what will-terminate starts may still run behind it.
    desktop.reset();
    Termination::run(environment);
    net::TrustBundleFile::removeFiles();
    if (options.timings) {
        err << "timing: peak resident memory " << foundation::peakResidentMegabytes() << " MB" << std::endl;
    }
    return status;
}

}  // namespace QVSite::Runner
