/*
 * Turns a plain description of frames into the bytes of a GIF file. A test fills a GifSpec, often
 * with solidFrame and basicPalette, and encodeGif passes it to giflib, whose output reaches a
 * string through writeToString. The file parts must be written in order: screen descriptor,
 * optional looping extension, then a control extension and an image for each frame. A giflib error
 * inside encodeGif becomes an exception, so a test cannot go on with a broken file.
 */
#pragma once

// Builds small GIF files in memory with giflib's encoder, for the kits' tests.

#include <gif_lib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kits_test {

struct GifFrameSpec {
    int left = 0, top = 0, width = 0, height = 0;
    // Must hold at least width * height entries, because encodeGif slices rows out of it without a
    // check.
    std::vector<std::uint8_t> indices;  // width * height palette indices, row by row
    int delayCentiseconds = 0;
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparentIndex = NO_TRANSPARENT_COLOR;
    bool interlaced = false;
};

struct GifSpec {
    int width = 0, height = 0;
    std::vector<GifColorType> palette;  // a power of two entries
    std::vector<GifFrameSpec> frames;
    std::optional<int> loopCount;  // a looping extension when set
};

// giflib's output callback. It must return the number of bytes taken, as giflib treats any other
// number as a failed write.
inline int writeToString(GifFileType* gif, const GifByteType* bytes, int length) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

inline std::string encodeGif(const GifSpec& spec) {
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToString, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    auto check = [&](int rc) {
        if (rc == GIF_ERROR) throw std::runtime_error("giflib encoder failed");
    };
    // Selects GIF89a, the version that has extensions. It must come before the screen descriptor,
    // since the signature is written with it.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(spec.palette.size()), spec.palette.data());
    check(EGifPutScreenDesc(gif, spec.width, spec.height, 8, 0, map));
    // giflib keeps its own copy of the palette, so this one can be released here.
    GifFreeMapObject(map);
    if (spec.loopCount) {
        check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
        check(EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0"));
        // Sub-block id 1, then the count with its low byte first: 1000 is 0x3E8 and becomes 0xE8,
        // 0x03.
        const GifByteType loop[3] = {1, static_cast<GifByteType>(*spec.loopCount & 0xff),
                                     static_cast<GifByteType>(*spec.loopCount >> 8)};
        check(EGifPutExtensionBlock(gif, 3, loop));
        check(EGifPutExtensionTrailer(gif));
    }
    for (const auto& f : spec.frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delayCentiseconds;
        gcb.TransparentColor = f.transparentIndex;
        GifByteType ext[4];
        const size_t length = EGifGCBToExtension(&gcb, ext);
        // A control extension applies to the image that follows, so it has to precede the
        // descriptor.
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), ext));
        // The null colour map makes the frame use the file's global palette.
        check(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, nullptr));
        std::vector<int> rows;
        if (f.interlaced) {
            // Interlacing sends rows in four passes; a height of 8 gives 0, 4, 2, 6, 1, 3, 5, 7.
            // The encoder writes lines as they come, so the reordering happens here.
            const int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = offsets[p]; y < f.height; y += steps[p]) rows.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) rows.push_back(y);
        }
        for (int y : rows) {
            // A copy of the row, because EGifPutLine takes a pointer to writable pixels and the
            // spec is const.
            std::vector<GifPixelType> line(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
            check(EGifPutLine(gif, line.data(), f.width));
        }
    }
    // Closing writes the trailer and frees the handle, so the string is complete only after this
    // call.
    check(EGifCloseFile(gif, &error));
    return out;
}

// A frame of one palette index over the given rectangle.
inline GifFrameSpec solidFrame(int left, int top, int width, int height, std::uint8_t index, int delay = 10,
                               int disposal = DISPOSAL_UNSPECIFIED) {
    GifFrameSpec f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    // The cast comes first so that the product is computed as size_t, not int.
    f.indices.assign(static_cast<std::size_t>(width) * height, index);
    f.delayCentiseconds = delay;
    f.disposal = disposal;
    return f;
}

// Red, green, blue, white.
inline std::vector<GifColorType> basicPalette() { return {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}; }

}  // namespace kits_test
