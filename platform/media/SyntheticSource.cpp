#include "media/SyntheticSource.h"

#include <dlfcn.h>

#include <mutex>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/version_major.h>
#include <libavutil/frame.h>
#include <libavutil/macros.h>
}

namespace media {

namespace {

// libavfilter and the many libraries its filters need are loaded when the first source is
// made, not when the program starts: only the camera and microphone stand-ins use them.
struct FilterLibrary {
    decltype(&avfilter_graph_alloc) graphAlloc = nullptr;
    decltype(&avfilter_graph_free) graphFree = nullptr;
    decltype(&avfilter_get_by_name) getByName = nullptr;
    decltype(&avfilter_graph_create_filter) createFilter = nullptr;
    decltype(&avfilter_inout_alloc) inoutAlloc = nullptr;
    decltype(&avfilter_inout_free) inoutFree = nullptr;
    decltype(&avfilter_graph_parse_ptr) parse = nullptr;
    decltype(&avfilter_graph_config) config = nullptr;
    decltype(&av_buffersink_set_frame_size) setFrameSize = nullptr;
    decltype(&av_buffersink_get_frame) getFrame = nullptr;
    bool loaded = false;
};

template <typename Function>
bool find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Never unloaded; nullptr when the library or one of its functions is missing.
const FilterLibrary* filters() {
    static FilterLibrary library;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = dlopen("libavfilter.so." AV_STRINGIFY(LIBAVFILTER_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        library.loaded = find(handle, "avfilter_graph_alloc", library.graphAlloc) &&
                         find(handle, "avfilter_graph_free", library.graphFree) &&
                         find(handle, "avfilter_get_by_name", library.getByName) &&
                         find(handle, "avfilter_graph_create_filter", library.createFilter) &&
                         find(handle, "avfilter_inout_alloc", library.inoutAlloc) &&
                         find(handle, "avfilter_inout_free", library.inoutFree) &&
                         find(handle, "avfilter_graph_parse_ptr", library.parse) &&
                         find(handle, "avfilter_graph_config", library.config) &&
                         find(handle, "av_buffersink_set_frame_size", library.setFrameSize) &&
                         find(handle, "av_buffersink_get_frame", library.getFrame);
    });
    return library.loaded ? &library : nullptr;
}

}  // namespace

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
    const FilterLibrary* library = filters();
    if (!library) return nullptr;
    std::unique_ptr<SyntheticSource> source(new SyntheticSource);
    source->graph_ = library->graphAlloc();
    if (!source->graph_) return nullptr;
    source->graph_->nb_threads = 1;
    const AVFilter* sink = library->getByName(audio ? "abuffersink" : "buffersink");
    if (!sink || library->createFilter(&source->sink_, sink, "out", nullptr, nullptr, source->graph_) < 0)
        return nullptr;
    AVFilterInOut* inputs = library->inoutAlloc();
    AVFilterInOut* outputs = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = source->sink_;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    int result = library->parse(source->graph_, description.c_str(), &inputs, &outputs, nullptr);
    library->inoutFree(&inputs);
    library->inoutFree(&outputs);
    if (result < 0 || library->config(source->graph_, nullptr) < 0) return nullptr;
    if (audio) library->setFrameSize(source->sink_, frameSize);
    return source;
}

// A source exists only once the library has loaded.
SyntheticSource::~SyntheticSource() {
    if (graph_) filters()->graphFree(&graph_);
}

bool SyntheticSource::next(AVFrame* frame) {
    av_frame_unref(frame);
    return filters()->getFrame(sink_, frame) >= 0;
}

}  // namespace media
