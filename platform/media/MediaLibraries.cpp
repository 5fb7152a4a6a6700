/*
 * Defines the FFmpeg functions the media code calls, under FFmpeg's own names and signatures, so
 * callers link against these forwarders. On its first call a forwarder asks symbol() for the real
 * function and keeps the pointer in a local static; later calls go straight through it. symbol()
 * first has firstUnopened() open the four libraries and set the allocation bound, then looks the
 * name up in the one library it was given. load() reads the same one-time result, so whichever of
 * the two runs first does the work for both. Code that wants to survive a failed opening must call
 * load() before its first forwarded call.
 */
#include "media/MediaLibraries.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "foundation/RuntimeLibrary.h"

namespace media::MediaLibraries {

namespace {

// The order matters three times: it indexes kNames and the array in library(), and it is the order
// of opening, with libavutil first because the other three depend on it. A new library needs an
// entry at the same place in both arrays; one left out would be a null pointer there, not a
// compile error. QV_FORWARD also takes these names as its first argument.
enum Library { avutil, swscale, avcodec, avformat, kLibraries };

// Each by the major version the program was built against.
constexpr const char* kNames[kLibraries] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

// Opened once and never closed; never destroyed, as other threads may be in them at exit.
foundation::RuntimeLibrary& library(Library which) {
    // Built on the first call, which C++ makes safe when several threads arrive together. The
    // entries follow the order of the enum.
    static foundation::RuntimeLibrary* opened[kLibraries] = {
        new foundation::RuntimeLibrary(kNames[avutil], "media"),
        new foundation::RuntimeLibrary(kNames[swscale], "media"),
        new foundation::RuntimeLibrary(kNames[avcodec], "media"),
        new foundation::RuntimeLibrary(kNames[avformat], "media"),
    };
    // There is no range check: `which` must be below kLibraries. For example, avcodec is 2 and
    // picks the third entry, the one made with libavcodec's name.
    return *opened[which];
}

// No single allocation of the program's media needs more: a day's recording indexes in
// about 160 MB, a 4K picture takes 12 MB.
constexpr std::size_t kLargestAllocation = 256 * 1024 * 1024;

// Opens every library once, in order; the first that cannot be opened, or null when all are.
foundation::RuntimeLibrary* firstUnopened() {
    // The static keeps the first outcome for the life of the process, failure included, and
    // threads that arrive meanwhile wait for it. Nothing in this initializer may call a forwarded
    // FFmpeg function: that would go through symbol() back into this same static while it is still
    // being set. This is why av_max_alloc is fetched from library(avutil) directly.
    static foundation::RuntimeLibrary* unopened = []() -> foundation::RuntimeLibrary* {
        // Stops at the first failure. If libavcodec cannot be opened, libavutil and libswscale
        // have been opened by then, libavformat is not tried, and the allocation bound below is
        // not set.
        for (int i = 0; i < kLibraries; ++i) {
            auto& each = library(static_cast<Library>(i));
            // The address can be kept in the static because the objects behind library() live
            // until the process ends.
            if (!each.load()) return &each;
        }
        // A damaged or hostile file can claim a table of any size, which FFmpeg allocates as
        // claimed, a gigabyte at a time. Past this bound the allocation fails, and with it
        // the file, not the process.
        reinterpret_cast<decltype(&av_max_alloc)>(library(avutil).symbol("av_max_alloc"))(kLargestAllocation);
        // Reached only with all four libraries open and the bound of 268,435,456 bytes in place.
        // As forwarders get their pointers only after this initializer has finished, none of their
        // calls allocates without the bound. It is set once in libavutil, whose allocator the
        // other libraries use too.
        return nullptr;
    }();
    // Null is the good outcome here, so callers treat a non-null result as the failure.
    return unopened;
}

// The library's function of that name. A media call with no library to run it cannot
// answer anything meaningful, so the program stops with the reason: the first library that
// cannot be opened, or the missing function.
void* symbol(Library which, const char* name) {
    // The failed library is asked, not `which`. If libavutil cannot be opened, a first call to
    // av_read_frame ends with libavutil's reason, though the function belongs to libavformat.
    if (auto* unopened = firstUnopened()) return unopened->symbol(name);
    // Runs once for each forwarded function that is used, since the forwarder's static holds the
    // result. The name is the forwarder's own identifier turned into text by the macro, so the two
    // cannot drift apart.
    return library(which).symbol(name);
}

}  // namespace

// True means that the libraries are open, not that each forwarded function exists in them: names
// are looked up only when first called. After the first call this costs little, so it can be asked
// before every operation.
bool load(std::string* error) {
    // The opening loop passes no string, so the reason is fetched here by asking the same library
    // object again, and its answer is handed on.
    if (auto* unopened = firstUnopened()) return unopened->load(error);
    // Clears what an earlier failure may have left in a string the caller uses again.
    if (error) error->clear();
    return true;
}

}  // namespace media::MediaLibraries

// Each definition must match FFmpeg's declaration above, which the compiler checks.
#define QV_FORWARD(library, result, name, parameters, arguments)                                      \
    result name parameters {                                                                          \
        static const auto real = reinterpret_cast<decltype(&name)>(                                   \
            media::MediaLibraries::symbol(media::MediaLibraries::library, #name));                    \
        return real arguments;                                                                        \
    }


extern "C" {

// libavutil
QV_FORWARD(avutil, int, av_channel_layout_compare, (const AVChannelLayout* a, const AVChannelLayout* b), (a, b))
QV_FORWARD(avutil, void, av_dict_free, (AVDictionary** m), (m))
QV_FORWARD(avutil, AVDictionaryEntry*, av_dict_get,
           (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags), (m, key, prev, flags))
QV_FORWARD(avutil, int, av_dict_set, (AVDictionary** pm, const char* key, const char* value, int flags),
           (pm, key, value, flags))
QV_FORWARD(avutil, int, av_dict_set_int, (AVDictionary** pm, const char* key, int64_t value, int flags),
           (pm, key, value, flags))
QV_FORWARD(avutil, AVFrame*, av_frame_alloc, (void), ())
QV_FORWARD(avutil, void, av_frame_free, (AVFrame** frame), (frame))
QV_FORWARD(avutil, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
QV_FORWARD(avutil, int, av_frame_make_writable, (AVFrame* frame), (frame))
QV_FORWARD(avutil, void, av_frame_unref, (AVFrame* frame), (frame))
QV_FORWARD(avutil, void, av_freep, (void* ptr), (ptr))
QV_FORWARD(avutil, void, av_log_set_level, (int level), (level))
QV_FORWARD(avutil, void*, av_malloc, (size_t size), (size))
QV_FORWARD(avutil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
QV_FORWARD(avutil, char*, av_strdup, (const char* s), (s))
QV_FORWARD(avutil, int, av_strerror, (int errnum, char* errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size))

// libswscale
QV_FORWARD(swscale, void, sws_freeContext, (struct SwsContext * context), (context))
QV_FORWARD(swscale, struct SwsContext*, sws_getCachedContext,
           (struct SwsContext * context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
            enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param),
           (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
QV_FORWARD(swscale, struct SwsContext*, sws_getContext,
           (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat,
            int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param),
           (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
QV_FORWARD(swscale, int, sws_scale,
           (struct SwsContext * c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
            int srcSliceH, uint8_t* const dst[], const int dstStride[]),
           (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))

// libavcodec
QV_FORWARD(avcodec, AVPacket*, av_packet_alloc, (void), ())
QV_FORWARD(avcodec, AVPacket*, av_packet_clone, (const AVPacket* src), (src))
QV_FORWARD(avcodec, void, av_packet_free, (AVPacket** pkt), (pkt))
QV_FORWARD(avcodec, void, av_packet_rescale_ts, (AVPacket* pkt, AVRational from, AVRational to), (pkt, from, to))
QV_FORWARD(avcodec, void, av_packet_unref, (AVPacket* pkt), (pkt))
QV_FORWARD(avcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
QV_FORWARD(avcodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
QV_FORWARD(avcodec, const AVCodec*, avcodec_find_encoder, (enum AVCodecID id), (id))
QV_FORWARD(avcodec, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name))
QV_FORWARD(avcodec, void, avcodec_free_context, (AVCodecContext** context), (context))
QV_FORWARD(avcodec, const char*, avcodec_get_name, (enum AVCodecID id), (id))
QV_FORWARD(avcodec, int, avcodec_open2, (AVCodecContext* context, const AVCodec* codec, AVDictionary** options),
           (context, codec, options))
QV_FORWARD(avcodec, AVCodecParameters*, avcodec_parameters_alloc, (void), ())
QV_FORWARD(avcodec, int, avcodec_parameters_copy, (AVCodecParameters* dst, const AVCodecParameters* src), (dst, src))
QV_FORWARD(avcodec, void, avcodec_parameters_free, (AVCodecParameters** par), (par))
QV_FORWARD(avcodec, int, avcodec_parameters_from_context, (AVCodecParameters* par, const AVCodecContext* codec),
           (par, codec))
QV_FORWARD(avcodec, int, avcodec_parameters_to_context, (AVCodecContext* codec, const AVCodecParameters* par),
           (codec, par))
QV_FORWARD(avcodec, int, avcodec_receive_frame, (AVCodecContext* context, AVFrame* frame), (context, frame))
QV_FORWARD(avcodec, int, avcodec_receive_packet, (AVCodecContext* context, AVPacket* packet), (context, packet))
QV_FORWARD(avcodec, int, avcodec_send_frame, (AVCodecContext* context, const AVFrame* frame), (context, frame))
QV_FORWARD(avcodec, int, avcodec_send_packet, (AVCodecContext* context, const AVPacket* packet), (context, packet))

// libavformat
QV_FORWARD(avformat, int, av_find_best_stream,
           (AVFormatContext * ic, enum AVMediaType type, int wanted, int related, const AVCodec** decoder, int flags),
           (ic, type, wanted, related, decoder, flags))
QV_FORWARD(avformat, const AVInputFormat*, av_find_input_format, (const char* name), (name))
QV_FORWARD(avformat, int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
QV_FORWARD(avformat, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
QV_FORWARD(avformat, int, av_write_trailer, (AVFormatContext * s), (s))
QV_FORWARD(avformat, AVFormatContext*, avformat_alloc_context, (void), ())
QV_FORWARD(avformat, int, avformat_alloc_output_context2,
           (AVFormatContext * *context, const AVOutputFormat* format, const char* formatName, const char* fileName),
           (context, format, formatName, fileName))
QV_FORWARD(avformat, void, avformat_close_input, (AVFormatContext * *s), (s))
QV_FORWARD(avformat, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options), (ic, options))
QV_FORWARD(avformat, void, avformat_free_context, (AVFormatContext * s), (s))
QV_FORWARD(avformat, int, avformat_index_get_entries_count, (const AVStream* st), (st))
QV_FORWARD(avformat, AVStream*, avformat_new_stream, (AVFormatContext * s, const AVCodec* c), (s, c))
QV_FORWARD(avformat, int, avformat_open_input,
           (AVFormatContext * *ps, const char* url, const AVInputFormat* format, AVDictionary** options),
           (ps, url, format, options))
QV_FORWARD(avformat, int, avformat_write_header, (AVFormatContext * s, AVDictionary** options), (s, options))
QV_FORWARD(avformat, AVIOContext*, avio_alloc_context,
           (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
            int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
            int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
            int64_t (*seek)(void* opaque, int64_t offset, int whence)),
           (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))
QV_FORWARD(avformat, int, avio_closep, (AVIOContext * *s), (s))
QV_FORWARD(avformat, void, avio_context_free, (AVIOContext * *s), (s))
QV_FORWARD(avformat, int, avio_open2,
           (AVIOContext * *s, const char* url, int flags, const AVIOInterruptCB* interrupt, AVDictionary** options),
           (s, url, flags, interrupt, options))
QV_FORWARD(avformat, int64_t, avio_seek, (AVIOContext * s, int64_t offset, int whence), (s, offset, whence))
QV_FORWARD(avformat, int64_t, avio_size, (AVIOContext * s), (s))

}  // extern "C"
