/*
 * Encodes raw frames and writes the packets into one media file. The calls go in order: create,
 * then addVideo or addAudio for each stream, start, encode as often as needed, and finish. The
 * index an add method returns selects both the encoder and the container's stream, so the two
 * lists must stay in step. Until finish succeeds the file is provisional, and abandon frees
 * everything and deletes it.
 */
#include "media/EncodingMuxer.h"

#include <cstdio>

#include "media/AvError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace media {

EncodingMuxer::~EncodingMuxer() { abandon(); }

void EncodingMuxer::abandon() {
    for (auto*& encoder : encoders_) avcodec_free_context(&encoder);
    encoders_.clear();
    // finish clears context_ on success, so the destructor stops here and leaves the completed
    // file in place.
    if (!context_) return;
    if (context_->pb) avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    std::remove(path_.c_str());
}

std::string EncodingMuxer::create(const std::string& path, const std::string& format) {
    // Must come before path_ changes, because abandon deletes the file that path_ names.
    abandon();
    quietFfmpegLog();
    path_ = path;
    started_ = false;
    const std::string url = "file:" + path;
    int result = avformat_alloc_output_context2(&context_, nullptr, format.c_str(), url.c_str());
    if (result < 0) return "cannot set up " + path + ": " + avErrorText(result);
    return {};
}

int EncodingMuxer::addVideo(int width, int height, int fps, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!context_ || !codec) {
        error = "the H.264 encoder is missing";
        return -1;
    }
    AVCodecContext* video = avcodec_alloc_context3(codec);
    video->width = width;
    video->height = height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame, so a frame's pts is simply its number: at 30 fps, pts 45 is 1.5 seconds.
    video->time_base = {1, fps};
    video->framerate = {fps, 1};
    // A key frame comes at least once a second, which bounds how far a seek has to decode.
    video->gop_size = fps;
    // Without B-frames the packets leave the encoder in presentation order.
    video->max_b_frames = 0;
    video->thread_count = 1;
    // MP4-type containers keep the codec's setup data in the file header instead of repeating it
    // in the packets. The flag must be set before the encoder is opened.
    video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", "ultrafast", 0);
    int result = avcodec_open2(video, codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        avcodec_free_context(&video);
        error = "cannot open the H.264 encoder: " + avErrorText(result);
        return -1;
    }
    encoders_.push_back(video);
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, video) < 0) {
        error = "cannot add the picture to " + path_;
        return -1;
    }
    stream->time_base = video->time_base;
    return int(encoders_.size()) - 1;
}

int EncodingMuxer::addAudio(int sampleRate, int bitRate, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!context_ || !codec) {
        error = "the AAC encoder is missing";
        return -1;
    }
    AVCodecContext* audio = avcodec_alloc_context3(codec);
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = sampleRate;
    audio->ch_layout = AV_CHANNEL_LAYOUT_MONO;
    audio->bit_rate = bitRate;
    // One tick per sample, so an audio frame's pts is the number of samples before it.
    audio->time_base = {1, sampleRate};
    audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(audio, codec, nullptr);
    if (result < 0) {
        avcodec_free_context(&audio);
        error = "cannot open the AAC encoder: " + avErrorText(result);
        return -1;
    }
    encoders_.push_back(audio);
    AVStream* stream = avformat_new_stream(context_, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, audio) < 0) {
        error = "cannot add the sound to " + path_;
        return -1;
    }
    stream->time_base = audio->time_base;
    return int(encoders_.size()) - 1;
}

std::string EncodingMuxer::start() {
    if (!context_ || encoders_.empty()) return "nothing to write";
    const std::string url = "file:" + path_;
    // The context frees this string itself, so it needs its own av_malloc'd copy, not a literal.
    context_->protocol_whitelist = av_strdup("file");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int result = avio_open2(&context_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (result >= 0) result = avformat_write_header(context_, nullptr);
    if (result < 0) {
        // Removes whatever was created so far; path_ survives the call and can still be used in
        // the message.
        abandon();
        return "cannot create " + path_ + ": " + avErrorText(result);
    }
    started_ = true;
    return {};
}

std::string EncodingMuxer::encode(int stream, AVFrame* frame) {
    if (!started_) return "the file is not open";
    // A null frame tells the encoder that no more input follows; finish uses this to flush it.
    int result = avcodec_send_frame(encoders_.at(stream), frame);
    if (result < 0) return "cannot encode: " + avErrorText(result);
    return drain(stream);
}

std::string EncodingMuxer::drain(int stream) {
    AVCodecContext* encoder = encoders_.at(stream);
    AVPacket* packet = av_packet_alloc();
    std::string error;
    for (;;) {
        int result = avcodec_receive_packet(encoder, packet);
        // EAGAIN means the encoder wants another frame first, EOF that a flushed encoder is empty;
        // both are normal ends.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
        if (result < 0) {
            error = "cannot encode: " + avErrorText(result);
            break;
        }
        packet->stream_index = stream;
        // The muxer may have replaced the stream's time base when the header was written. If 1/30
        // became 1/15360, pts 3 becomes 1536, still 0.1 seconds.
        av_packet_rescale_ts(packet, encoder->time_base, context_->streams[stream]->time_base);
        // This call takes over the packet's data and leaves it blank, so the same packet can be
        // reused in the next round.
        result = av_interleaved_write_frame(context_, packet);
        if (result < 0) {
            error = "cannot write " + path_ + ": " + avErrorText(result);
            break;
        }
    }
    av_packet_free(&packet);
    return error;
}

std::string EncodingMuxer::finish() {
    if (!started_) return "the file is not open";
    std::string error;
    for (int stream = 0; stream < int(encoders_.size()) && error.empty(); ++stream) {
        error = encode(stream, nullptr);
    }
    if (error.empty()) {
        // The trailer has to follow the last flushed packet, because it completes the index of
        // what was written.
        int result = av_write_trailer(context_);
        if (result < 0) error = "cannot finish " + path_ + ": " + avErrorText(result);
    }
    if (!error.empty()) {
        abandon();
        return error;
    }
    // Closing flushes the buffered bytes, so it can still fail, for instance on a full disk; the
    // file is then deleted below.
    int closed = avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    for (auto*& encoder : encoders_) avcodec_free_context(&encoder);
    encoders_.clear();
    started_ = false;
    if (closed < 0) {
        std::remove(path_.c_str());
        return "cannot close " + path_ + ": " + avErrorText(closed);
    }
    return {};
}

}  // namespace media
