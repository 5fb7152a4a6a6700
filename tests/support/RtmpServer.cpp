/*
 * Writes an nginx configuration into a temporary folder, starts nginx with fork and exec, and
 * waits until its ports accept connections. The constructor repeats start() up to three times with
 * new ports, calling stop() after each failure. pid_ ties the methods together: it is positive
 * while there is a child still to be reaped, and -1 otherwise.
 */
#include "support/RtmpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/ChildSignals.h"
#include "support/IoWait.h"
#include "support/ServerProcess.h"

namespace testsupport {

namespace {

constexpr const char* nginxBinary = "/usr/sbin/nginx";
constexpr const char* rtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

std::string configuration(const std::filesystem::path& folder, int port, int httpPort, bool hls) {
    const std::string dir = folder.string();
    std::ostringstream out;
    // nginx accepts load_module only ahead of the blocks. Without daemon and master process, the
    // forked process is the server itself, so pid_ can be signalled and waited for directly.
    out << "load_module " << rtmpModule << ";\n"
        << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << dir << "/nginx.pid;\n"
        << "error_log " << dir << "/error.log info;\n"
        << "events { worker_connections 128; }\n"
        << "rtmp {\n  server {\n    listen 127.0.0.1:" << port << ";\n    chunk_size 4096;\n"
        << "    application live {\n      live on;\n      record off;\n"
        // A viewer of a stream that has no publisher is turned away rather than kept waiting.
        << "      idle_streams off;\n";
    // These directives belong to the application block, so they have to come before its closing
    // brace.
    if (hls)
        out << "      hls on;\n      hls_path " << dir << "/hls;\n      hls_fragment 1s;\n"
            << "      hls_playlist_length 30s;\n";
    out << "    }\n  }\n}\n";
    // The HTTP server is configured with or without HLS. Its root is the folder itself, so
    // /hls/a.m3u8 is read from hls/a.m3u8 inside it, where hls_path puts the playlists.
    out << "http {\n  access_log off;\n"
        << "  client_body_temp_path " << dir << "/body;\n  proxy_temp_path " << dir << "/proxy;\n"
        << "  fastcgi_temp_path " << dir << "/fastcgi;\n  uwsgi_temp_path " << dir << "/uwsgi;\n"
        << "  scgi_temp_path " << dir << "/scgi;\n"
        << "  types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; }\n"
        << "  server {\n    listen 127.0.0.1:" << httpPort << ";\n    location /hls/ { root " << dir
        << "; add_header Cache-Control no-cache; }\n  }\n}\n";
    return out.str();
}

}  // namespace

RtmpServer::RtmpServer(Options options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvrtmp-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data());
    // A port taken between choosing and binding it makes nginx exit: choose again.
    for (int attempt = 0; attempt < 3 && !start(options); ++attempt) stop();
}

RtmpServer::~RtmpServer() {
    stop();
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
}

bool RtmpServer::start(const Options& options) {
    port_ = freeLoopbackPort();
    httpPort_ = freeLoopbackPort();
    const auto config = folder_ / "nginx.conf";
    {
        // The inner scope closes the stream, so the configuration is completely on disk before
        // nginx reads it.
        std::ofstream out(config, std::ios::trunc);
        out << configuration(folder_, port_, httpPort_, options.hls);
    }
    if (options.hls) std::filesystem::create_directories(folder_ / "hls");
    // The strings are built before the fork because the child of a process with several threads
    // should not allocate memory before exec.
    const std::string prefix = folder_.string() + "/";
    const std::string errorLogPath = (folder_ / "error.log").string();
    const std::string configPath = config.string();
    pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // nginx goes when the test program goes, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, no death signal would come; a changed
        // parent pid reveals that. _exit leaves out the exit handlers and buffered output copied
        // from the parent.
        if (::getppid() != parent) ::_exit(127);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        // Blocked and ignored signals carry over through exec, so this has to happen before it.
        resetSignalsForExec();
        ::execl(nginxBinary, nginxBinary, "-p", prefix.c_str(), "-e", errorLogPath.c_str(), "-c", configPath.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid_ < 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ioTimeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // nginx has already exited and is reaped by this call. Clearing pid_ keeps stop() from
        // signalling a number the system may have given to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (acceptsOnLoopback(port_) && (!options.hls || acceptsOnLoopback(httpPort_))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On a time-out pid_ stays set, and the constructor's stop() ends the child.
    return false;
}

void RtmpServer::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // 0 means the child is still running. After five seconds of that it is killed, and the
    // blocking wait then reaps it.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
}

bool RtmpServer::isRunning() const {
    // The guard matters because kill with -1 addresses every process it may signal. Signal 0 only
    // tests that the process exists.
    if (pid_ <= 0) return false;
    return ::kill(pid_, 0) == 0;
}

std::string RtmpServer::streamUrl(const std::string& stream) const { return applicationUrl() + "/" + stream; }

std::string RtmpServer::applicationUrl() const { return "rtmp://127.0.0.1:" + std::to_string(port_) + "/live"; }

std::string RtmpServer::hlsUrl(const std::string& stream) const {
    return "http://127.0.0.1:" + std::to_string(httpPort_) + "/hls/" + stream + ".m3u8";
}

std::filesystem::path RtmpServer::hlsPlaylist(const std::string& stream) const {
    return folder_ / "hls" / (stream + ".m3u8");
}

// Gives an empty string when the log file cannot be opened.
std::string RtmpServer::errorLog() const {
    std::ifstream in(folder_ / "error.log");
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace testsupport
