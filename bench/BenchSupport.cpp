#include "BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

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
    path_ = ::mkdtemp(pattern.data());
}

Scratch::~Scratch() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

bool makeRecording(const std::string& path, double seconds, int width, int height, int kbps) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string rate = std::to_string(kbps) + "k";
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
