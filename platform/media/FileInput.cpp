/*
 * Feeds a local file to FFmpeg through a custom AVIOContext, so that reading can be cancelled.
 * open creates the descriptor and the context; FFmpeg then calls read and seek with the
 * FileInput's address as their opaque pointer. The object must therefore stay at that address
 * while the context is in use.
 */
#include "media/FileInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace media {

namespace {

// FFmpeg asks for as much as its buffer has room for; after a seek that can be all of it,
// while the demuxer only wanted the next box's header. Larger reads than this gain nothing.
constexpr int kMostPerRead = 256 * 1024;

}  // namespace

std::unique_ptr<FileInput> FileInput::open(const std::string& path, int bufferSize, const std::atomic<bool>& cancel,
                                           int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = AVERROR(errno);
        return nullptr;
    }
    std::unique_ptr<FileInput> input(new FileInput(fd, cancel));
    auto* buffer = static_cast<unsigned char*>(av_malloc(static_cast<size_t>(bufferSize)));
    if (buffer) input->context_ = avio_alloc_context(buffer, bufferSize, 0, input.get(), &read, nullptr, &seek);
    if (!input->context_) {
        // No context took over the buffer, so it is freed here; the descriptor is closed by
        // input's destructor.
        av_freep(&buffer);
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    return input;
}

FileInput::~FileInput() {
    if (context_) {
        // FFmpeg may have replaced the buffer since open, so the context's current one is freed,
        // and before the context, which does not free it.
        av_freep(&context_->buffer);
        avio_context_free(&context_);
    }
    ::close(fd_);
}

int FileInput::read(void* opaque, unsigned char* buffer, int size) {
    auto* self = static_cast<FileInput*>(opaque);
    // Checked before each read, so a cancellation takes effect at the next request.
    if (self->cancel_) return AVERROR_EXIT;
    ssize_t got = 0;
    do {
        // A request for 1 MiB gets at most 256 KiB; FFmpeg accepts short reads and asks again.
        got = ::read(self->fd_, buffer, static_cast<size_t>(std::min(size, kMostPerRead)));
    } while (got < 0 && errno == EINTR);
    if (got < 0) return AVERROR(errno);
    // FFmpeg expects AVERROR_EOF at the end of the file, not a zero count.
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t FileInput::seek(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<FileInput*>(opaque);
    // With this flag FFmpeg asks for the file's size, and the read position must not move.
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(self->fd_, &status) == 0 ? static_cast<int64_t>(status.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and is stripped, since lseek would reject it.
    const off_t position = ::lseek(self->fd_, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

}  // namespace media
