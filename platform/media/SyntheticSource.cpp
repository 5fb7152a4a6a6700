#include "media/SyntheticSource.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include "media/MediaLibraries.h"

namespace media {

std::unique_ptr<SyntheticSource> SyntheticSource::camera(bool front, int width, int height, int fps) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string description = "testsrc=size=" + size + ":rate=" + std::to_string(fps) + ":decimals=1";
    if (front) description += ",hue=h=180";
    description += ",drawbox=x=0:y=0:w=iw/4:h=ih/4:t=fill:color=";
    description += front ? "0x2040E0" : "0xE04020";
    description += ",format=yuv420p";
    return build(description, false, 0);
}

std::unique_ptr<SyntheticSource> SyntheticSource::microphone(int sampleRate, int frameSize) {
    return build("sine=frequency=440:sample_rate=" + std::to_string(sampleRate) +
                     ",aformat=sample_fmts=fltp:channel_layouts=mono",
                 true, frameSize);
}

std::unique_ptr<SyntheticSource> SyntheticSource::build(const std::string& description, bool audio, int frameSize) {
    if (!MediaLibraries::load()) return nullptr;
    std::unique_ptr<SyntheticSource> source(new SyntheticSource);
    source->graph_ = avfilter_graph_alloc();
    if (!source->graph_) return nullptr;
    source->graph_->nb_threads = 1;
    const AVFilter* sink = avfilter_get_by_name(audio ? "abuffersink" : "buffersink");
    if (!sink || avfilter_graph_create_filter(&source->sink_, sink, "out", nullptr, nullptr, source->graph_) < 0)
        return nullptr;
    AVFilterInOut* inputs = avfilter_inout_alloc();
    AVFilterInOut* outputs = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = source->sink_;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    int result = avfilter_graph_parse_ptr(source->graph_, description.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    if (result < 0 || avfilter_graph_config(source->graph_, nullptr) < 0) return nullptr;
    if (audio) av_buffersink_set_frame_size(source->sink_, frameSize);
    return source;
}

SyntheticSource::~SyntheticSource() {
    if (graph_) avfilter_graph_free(&graph_);
}

bool SyntheticSource::next(AVFrame* frame) {
    av_frame_unref(frame);
    return av_buffersink_get_frame(sink_, frame) >= 0;
}

}  // namespace media
