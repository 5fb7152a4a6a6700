/*
 * Runs ffmpeg, found through PATH, as a child process and blocks until it ends; only a normal exit
 * with status 0 counts as success.
 */
#include "support/RecordingSegmentFile.h"

#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "support/ChildSignals.h"

extern char** environ;

namespace testsupport {

bool makeRecordingSegment(const std::string& path, double seconds) {
    // Both generated inputs are endless, so -t is what ends the recording. At 15 frames a second,
    // -g 15 allows at most one second between key frames, and each key frame starts a new
    // fragment. An existing file at the path is overwritten.
    std::vector<std::string> arguments = {"ffmpeg",    "-hide_banner",
                                          "-loglevel", "error",
                                          "-nostdin",  "-y",
                                          "-f",        "lavfi",
                                          "-i",        "testsrc=size=160x120:rate=15",
                                          "-f",        "lavfi",
                                          "-i",        "sine=frequency=440:sample_rate=44100",
                                          "-t",        std::to_string(seconds),
                                          "-c:v",      "libx264",
                                          "-preset",   "ultrafast",
                                          "-pix_fmt",  "yuv420p",
                                          "-g",        "15",
                                          "-c:a",      "aac",
                                          "-b:a",      "48k",
                                          "-movflags", "frag_keyframe+empty_moov",
                                          path};
    std::vector<char*> argv;
    // The pointers lead into `arguments`, which must stay unchanged until the spawn call has
    // returned.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp answers an error number rather than -1, hence the comparison with 0.
    if (posix_spawnp(&pid, argv[0], nullptr, testsupport::SpawnAttributes().get(), argv.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
