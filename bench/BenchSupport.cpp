/*
 * Runs helper programs and forked servers for the benchmarks and keeps their scratch files.
 * makeRecording goes through run, which blocks until the program ends and folds the outcome into
 * one int. ForkedServers ties its child to two pipes: one carries the port numbers up once, the
 * other carries no data and lets the child go when the parent closes it.
 */
#include "BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/ChildSignals.h"

extern char** environ;

namespace bench {

int run(const std::vector<std::string>& arguments, const std::string& stdoutPath) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = stdoutPath.empty() ? "/dev/null" : stdoutPath;
    // Only descriptor 1 is redirected; error text still reaches the benchmark's own stderr.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, testsupport::SpawnAttributes().get(), argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Scratch::Scratch() {
    std::string pattern = "/tmp/qvbench-XXXXXX";
    // mkdtemp fills in the X's inside the buffer itself, so pattern must be writable; path_ keeps
    // its own copy.
    path_ = ::mkdtemp(pattern.data());
}

Scratch::~Scratch() {
    std::error_code error;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, error);
}

ForkedServers::ForkedServers(size_t portCount, const std::function<void(const Ready& ready)>& serve) {
    int ports[2], stop[2];
    if (pipe(ports) != 0) return;
    if (pipe(stop) != 0) {
        close(ports[0]);
        close(ports[1]);
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        close(ports[0]);
        // If the child kept this write end, its read on stop[0] would never see end of file.
        close(stop[1]);
        serve([&](const std::vector<int>& numbers) {
            const auto size = static_cast<ssize_t>(numbers.size() * sizeof(int));
            if (numbers.size() != portCount || write(ports[1], numbers.data(), size_t(size)) != size) _exit(1);
            char byte;
            while (read(stop[0], &byte, 1) > 0) {
            }
        });
        // _exit skips the exit handlers and unflushed stdio buffers that the child copied from the
        // parent.
        _exit(0);
    }
    // With the parent's write end closed, a child that exits without writing gives the read below
    // end of file instead of a hang, and ports_ stays empty.
    close(ports[1]);
    close(stop[0]);
    stop_ = stop[1];
    std::vector<int> numbers(portCount);
    const auto size = static_cast<ssize_t>(portCount * sizeof(int));
    if (child_ > 0 && read(ports[0], numbers.data(), size_t(size)) == size) ports_ = numbers;
    close(ports[0]);
}

ForkedServers::~ForkedServers() {
    // Must come before waitpid: the child's ready call returns only once this end is closed.
    if (stop_ >= 0) close(stop_);
    int status = 0;
    if (child_ > 0) waitpid(child_, &status, 0);
}

bool makeRecording(const std::string& path, double seconds, int width, int height, int kbps) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string rate = std::to_string(kbps) + "k";
    // Both inputs are endless generators, so -t is what ends the recording; -y replaces an
    // existing file without asking.
    return run({"ffmpeg",    "-hide_banner",
                "-loglevel", "error",
                "-nostdin",  "-y",
                "-f",        "lavfi",
                "-i",        "testsrc2=size=" + size + ":rate=15",
                "-f",        "lavfi",
                "-i",        "sine=frequency=440:sample_rate=44100",
                "-t",        std::to_string(seconds),
                "-c:v",      "libx264",
                "-preset",   "ultrafast",
                "-b:v",      rate,
                "-maxrate",  rate,
                "-bufsize",  rate,
                "-g",        "30",
                "-bf",       "0",
                "-pix_fmt",  "yuv420p",
                "-c:a",      "aac",
                "-ac",       "1",
                "-b:a",      "48k",
                "-movflags", "frag_keyframe+empty_moov+default_base_moof",
                path}) == 0;
}

}  // namespace bench
