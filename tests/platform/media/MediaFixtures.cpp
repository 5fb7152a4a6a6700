#include "MediaFixtures.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

extern "C" {
#include <libavcodec/avcodec.h>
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
    const char* separator = spec.pattern.find('=') == std::string::npos ? "=" : ":";
    // Each source is cut to its own length, so that a filter may move pictures past it.
    std::vector<std::string> arguments = {
        "ffmpeg",    "-hide_banner",
        "-loglevel", "error",
        "-nostdin",  "-y",
        "-f",        "lavfi",
        "-t",        std::to_string(spec.seconds),
        "-i",        spec.pattern + separator + "size=" + size + ":rate=15",
        "-f",        "lavfi",
        "-t",        std::to_string(spec.soundSeconds > 0 ? spec.soundSeconds : spec.seconds),
        "-i",        "sine=frequency=" + std::to_string(spec.toneHz) + ":sample_rate=44100"};
    if (!spec.videoFilter.empty())
        arguments.insert(arguments.end(), {"-vf", spec.videoFilter, "-fps_mode", "passthrough"});
    arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency"});
    if (spec.bFrames > 0) arguments.insert(arguments.end(), {"-bf", std::to_string(spec.bFrames)});
    arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p", "-g", "15", "-c:a", "aac", "-b:a", "48k", "-movflags",
                                       spec.fragmented  ? "+frag_keyframe+empty_moov"
                                       : spec.fastStart ? "+faststart"
                                                        : "-faststart",
                                       path});
    int status = runProgram(arguments);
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

DecodedMedia decode(const std::string& path) {
    DecodedMedia media;
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return media;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        context, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(context, nullptr) < 0) return media;
    using Decoder = std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)>;
    std::vector<Decoder> decoders;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters* parameters = context->streams[i]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        decoders.emplace_back(codec ? avcodec_alloc_context3(codec) : nullptr,
                              [](AVCodecContext* c) { avcodec_free_context(&c); });
        if (!decoders.back()) return media;
        avcodec_parameters_to_context(decoders.back().get(), parameters);
        decoders.back()->pkt_timebase = context->streams[i]->time_base;
        if (avcodec_open2(decoders.back().get(), codec, nullptr) < 0) return media;
    }
    media.readable = true;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto drain = [&](unsigned index) {
        AVCodecContext* decoder = decoders[index].get();
        const double timeBase = av_q2d(context->streams[index]->time_base);
        while (avcodec_receive_frame(decoder, frame) == 0) {
            const double seconds = double(frame->best_effort_timestamp) * timeBase;
            if (decoder->codec_type == AVMEDIA_TYPE_VIDEO && frame->format == AV_PIX_FMT_YUV420P) {
                // The centre pixel, from studio-range YUV to RGB.
                const int x = frame->width / 2, y = frame->height / 2;
                const double luma = 1.164 * (frame->data[0][y * frame->linesize[0] + x] - 16);
                const int u = frame->data[1][y / 2 * frame->linesize[1] + x / 2] - 128;
                const int v = frame->data[2][y / 2 * frame->linesize[2] + x / 2] - 128;
                auto channel = [](double value) { return int(std::clamp(value, 0.0, 255.0) + 0.5); };
                media.pictures.push_back({seconds, channel(luma + 1.596 * v), channel(luma - 0.392 * u - 0.813 * v),
                                          channel(luma + 2.017 * u)});
            } else if (decoder->codec_type == AVMEDIA_TYPE_AUDIO && frame->format == AV_SAMPLE_FMT_FLTP &&
                       frame->nb_samples > 1) {
                const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
                int crossings = 0;
                for (int i = 1; i < frame->nb_samples; ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
                media.sounds.push_back({seconds, crossings * frame->sample_rate / (2.0 * frame->nb_samples)});
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(context, packet) >= 0) {
        const unsigned index = unsigned(packet->stream_index);
        avcodec_send_packet(decoders[index].get(), packet);
        av_packet_unref(packet);
        drain(index);
    }
    for (unsigned i = 0; i < decoders.size(); ++i) {
        avcodec_send_packet(decoders[i].get(), nullptr);
        drain(i);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    auto byTime = [](const auto& a, const auto& b) { return a.seconds < b.seconds; };
    std::stable_sort(media.pictures.begin(), media.pictures.end(), byTime);
    std::stable_sort(media.sounds.begin(), media.sounds.end(), byTime);
    return media;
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
