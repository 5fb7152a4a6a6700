#include "MediaFixtures.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavformat/avformat.h>
}

#include "support/ChildSignals.h"

extern char** environ;

namespace mediatest {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qvmedia-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

ScratchFolder::~ScratchFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

int runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, testsupport::SpawnAttributes().get(), argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, testsupport::SpawnAttributes().get(), argv.data(), environ) == 0)
        pid_ = pid;
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

std::unique_ptr<BackgroundProgram> publishPattern(const std::string& url, double seconds) {
    return std::make_unique<BackgroundProgram>(
        std::vector<std::string>{"ffmpeg",    "-hide_banner",
                                 "-loglevel", "error",
                                 "-nostdin",  "-re",
                                 "-f",        "lavfi",
                                 "-i",        "testsrc=size=160x120:rate=15",
                                 "-f",        "lavfi",
                                 "-i",        "sine=frequency=440:sample_rate=44100",
                                 "-t",        std::to_string(seconds),
                                 "-c:v",      "libx264",
                                 "-preset",   "ultrafast",
                                 "-tune",     "zerolatency",
                                 "-pix_fmt",  "yuv420p",
                                 "-g",        "15",
                                 "-c:a",      "aac",
                                 "-b:a",      "48k",
                                 "-f",        "flv",
                                 url});
}

void makeSegment(const std::string& path, const SegmentSpec& spec) {
    const std::string size = std::to_string(spec.width) + "x" + std::to_string(spec.height);
    int status = runProgram(
        {"ffmpeg",    "-hide_banner",
         "-loglevel", "error",
         "-nostdin",  "-y",
         "-f",        "lavfi",
         "-i",        spec.pattern + "=size=" + size + ":rate=15",
         "-f",        "lavfi",
         "-i",        "sine=frequency=440:sample_rate=44100",
         "-t",        std::to_string(spec.seconds),
         "-c:v",      "libx264",
         "-preset",   "ultrafast",
         "-tune",     "zerolatency",
         "-pix_fmt",  "yuv420p",
         "-g",        "15",
         "-c:a",      "aac",
         "-b:a",      "48k",
         "-movflags", spec.fragmented ? "+frag_keyframe+empty_moov" : spec.fastStart ? "+faststart" : "-faststart",
         path});
    ASSERT_EQ(status, 0) << "ffmpeg could not make " << path;
}

MediaFacts probe(const std::string& path) {
    MediaFacts facts;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return facts;
    if (avformat_find_stream_info(context, nullptr) < 0) {
        avformat_close_input(&context);
        return facts;
    }
    facts.readable = true;
    AVPacket* packet = av_packet_alloc();
    int64_t end = 0;
    while (av_read_frame(context, packet) >= 0) {
        AVStream* stream = context->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && facts.videoPackets++ == 0) {
            facts.firstVideoIsKey = packet->flags & AV_PKT_FLAG_KEY;
            facts.firstVideoSeconds = packet->pts * av_q2d(stream->time_base);
        }
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++facts.audioPackets;
        if (packet->pts != AV_NOPTS_VALUE) {
            int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            end =
                std::max(end, av_rescale_q(packet->pts - start + packet->duration, stream->time_base, AV_TIME_BASE_Q));
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    facts.seconds = double(end) / AV_TIME_BASE;
    std::string bytes = readBytes(path);
    auto moov = bytes.find("moov");
    auto mdat = bytes.find("mdat");
    facts.indexFirst = moov != std::string::npos && mdat != std::string::npos && moov < mdat;
    facts.fragmented = bytes.find("moof") != std::string::npos;
    return facts;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace mediatest
