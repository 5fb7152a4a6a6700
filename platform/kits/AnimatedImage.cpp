/*
 * Decodes a GIF held in memory into a list of full-canvas pictures with delays, using giflib.
 * fromData walks the records in file order: extensions fill a FrameControl that applies to the
 * next image, and each image is drawn onto one shared canvas, stored as a frame, and then disposed
 * of as its control asks. Because every frame builds on the canvas the one before it left, records
 * can't be skipped or reordered. A read error ends the walk and keeps the frames finished so far,
 * while an oversized picture gives nullptr.
 */
#include "kits/AnimatedImage.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace kits {

namespace {

// The read cursor giflib gets back through UserData. position stays at or below bytes.size(), so
// the subtraction in readFromMemory can't wrap round.
struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    if (wanted <= 0) return 0;
    // Near the end of the data this gives fewer bytes than wanted, and 0 once all are read; giflib
    // takes the short count as a read error, which is how a truncated file shows itself.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(wanted),
                                                    reader->bytes.size() - reader->position);
    std::memcpy(out, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Browsers play delays under two hundredths of a second at a tenth of a second,
// because many files say 0 and mean "the default".
double frameDelay(int centiseconds) {
    // A delay of 1 is 0.01 s and becomes 0.1 s; a delay of 2 is 0.02 s and stays.
    const double seconds = centiseconds / 100.0;
    return seconds < 0.02 ? 0.1 : seconds;
}

// What the graphics control extension says about the next image only.
struct FrameControl {
    int disposal = DISPOSAL_UNSPECIFIED;
    int delayCentiseconds = 0;
    int transparentIndex = NO_TRANSPARENT_COLOR;
};

// Reads the rest of an extension; picks up the loop count of a looping-application block.
bool readExtension(GifFileType* gif, FrameControl& control, int& loopCount) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    bool looping = false;
    // giflib hands over blocks with their length in block[0] and the data from block[1] on, hence
    // the block + 1 here and below.
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            control = {gcb.DisposalMode, gcb.DelayTime, gcb.TransparentColor};
        }
    } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11) {
        looping = std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0;
    }
    // The remaining sub-blocks must be read even when they don't matter, or the next record type
    // would be read from the middle of this extension. A null block marks the end.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
        // The loop count is stored low byte first: the data 1, 5, 0 gives 5, and 1, 0, 1 gives
        // 256.
        if (looping && block && block[0] >= 3 && block[1] == 1) loopCount = block[2] | (block[3] << 8);
    }
    return true;
}

// Skips the compressed data of an image that has no pixels.
bool skipImageData(GifFileType* gif) {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

// Fills out with one colour index per pixel, in top-to-bottom order whatever order the file stores
// the rows in. False means that a row could not be read, and out is then incomplete.
bool readIndices(GifFileType* gif, int width, int height, bool interlaced, std::vector<GifPixelType>& out) {
    out.assign(static_cast<std::size_t>(width) * height, 0);
    auto readRow = [&](int y) { return DGifGetLine(gif, out.data() + static_cast<std::size_t>(y) * width, width); };
    if (interlaced) {
        static constexpr int kOffsets[] = {0, 4, 2, 1};
        static constexpr int kSteps[] = {8, 8, 4, 2};
        // Interlaced rows come in four passes. With a height of 10 they are 0 and 8, then 4, then
        // 2 and 6, then 1, 3, 5, 7 and 9, so each row is filled exactly once.
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = kOffsets[pass]; y < height; y += kSteps[pass]) {
                if (readRow(y) == GIF_ERROR) return false;
            }
        }
    } else {
        for (int y = 0; y < height; ++y) {
            if (readRow(y) == GIF_ERROR) return false;
        }
    }
    return true;
}

}  // namespace

AnimatedImage::AnimatedImage(std::vector<Frame> frames, int loopCount)
    : frames_(std::move(frames)), loopCount_(loopCount) {}

double AnimatedImage::duration() const {
    double total = 0;
    for (const auto& f : frames_) total += f.delay;
    return total;
}

bool AnimatedImage::looksLikeGif(std::span<const std::uint8_t> bytes) {
    // The size test comes first so that memcmp doesn't read past the end of short input.
    return bytes.size() >= 6 &&
           (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0);
}

std::shared_ptr<AnimatedImage> AnimatedImage::fromData(std::string_view bytes) {
    return fromData(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::shared_ptr<AnimatedImage> AnimatedImage::fromData(std::span<const std::uint8_t> bytes) {
    if (!looksLikeGif(bytes)) return nullptr;
    // Declared before gif, and so destroyed after it: giflib holds a pointer to this reader for as
    // long as the file is open.
    MemoryReader reader{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readFromMemory, &error));
    if (!gif) return nullptr;

    int canvasWidth = gif->SWidth;
    int canvasHeight = gif->SHeight;
    std::vector<std::uint32_t> canvas;
    std::vector<Frame> frames;
    std::vector<GifPixelType> indices;
    std::int64_t totalPixels = 0;
    int loopCount = 1;
    FrameControl control;

    // Leaving this loop with break keeps the frames gathered so far; the returns inside it give up
    // the whole picture.
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif.get(), control, loopCount)) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) == GIF_ERROR) break;

        const GifImageDesc desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0) {
            if (!skipImageData(gif.get())) break;
            // The control belonged to this empty image, so it is spent here and must not reach the
            // next one.
            control = {};
            continue;
        }
        // Checked in 64 bits and before readIndices allocates, since the size comes straight from
        // the file.
        if (static_cast<std::int64_t>(desc.Width) * desc.Height > kMaxCanvasPixels) return nullptr;
        if (canvas.empty()) {
            // Some writers leave the logical screen at zero: the first image sets it.
            if (canvasWidth <= 0 || canvasHeight <= 0) {
                canvasWidth = desc.Left + desc.Width;
                canvasHeight = desc.Top + desc.Height;
            }
            if (static_cast<std::int64_t>(canvasWidth) * canvasHeight > kMaxCanvasPixels) return nullptr;
            canvas.assign(static_cast<std::size_t>(canvasWidth) * canvasHeight, 0);
        }
        // Each frame costs a whole canvas however small its own image is. At 4096 x 4096, two
        // frames reach kMaxTotalPixels exactly and a third ends the decoding.
        totalPixels += static_cast<std::int64_t>(canvasWidth) * canvasHeight;
        if (totalPixels > kMaxTotalPixels) break;

        // An image's own colour table takes precedence over the file's shared one; with neither,
        // its indices have no meaning and decoding stops.
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colors || !readIndices(gif.get(), desc.Width, desc.Height, desc.Interlace, indices)) break;

        std::optional<std::vector<std::uint32_t>> beforeFrame;
        // The copy has to be taken before drawing, as it is what the canvas goes back to after
        // this frame.
        if (control.disposal == DISPOSE_PREVIOUS) beforeFrame = canvas;

        // The part of the image that lies on the canvas.
        const int x0 = std::min(desc.Left, canvasWidth), y0 = std::min(desc.Top, canvasHeight);
        // On a canvas 100 wide, an image at Left 90 with Width 20 covers x from 90 up to 100. One
        // at Left 120 gets 100 for both ends, and the loops draw nothing.
        const int x1 = std::min(desc.Left + desc.Width, canvasWidth);
        const int y1 = std::min(desc.Top + desc.Height, canvasHeight);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const int index = indices[static_cast<std::size_t>(y - desc.Top) * desc.Width + (x - desc.Left)];
                // A skipped pixel keeps what earlier frames drew there. Indices beyond the colour
                // table are treated the same way, which also keeps the lookup below in range.
                if (index == control.transparentIndex || index >= colors->ColorCount) continue;
                const GifColorType& c = colors->Colors[index];
                canvas[static_cast<std::size_t>(y) * canvasWidth + x] =
                    0xFF000000u | (std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue;
            }
        }
        // The frame is stored before disposal, which only prepares the canvas for the next image.
        frames.push_back({std::make_shared<ui::Image>(canvasWidth, canvasHeight, canvas),
                          frameDelay(control.delayCentiseconds)});

        if (control.disposal == DISPOSE_BACKGROUND) {
            // Browsers clear to transparent rather than to the background colour.
            for (int y = y0; y < y1; ++y) {
                std::fill_n(canvas.begin() + static_cast<std::ptrdiff_t>(y) * canvasWidth + x0, x1 - x0, 0u);
            }
        } else if (beforeFrame) {
            canvas = std::move(*beforeFrame);
        }
        control = {};
    }

    if (frames.empty()) return nullptr;
    return std::make_shared<AnimatedImage>(std::move(frames), loopCount);
}

}  // namespace kits
