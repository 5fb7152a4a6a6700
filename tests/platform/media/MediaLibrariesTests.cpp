#include <gtest/gtest.h>

#include "media/MediaLibraries.h"

extern "C" {
#include <libavutil/mem.h>
}

namespace {

// A file can claim a table of any size, which FFmpeg allocates as claimed (the fuzzer's
// claimed-allocation segment asked for six of about 950 MB): past the media layer's bound
// the allocation fails, and the file with it.
TEST(MediaLibrariesTest, AnAllocationPastTheBoundFailsAndOneWithinItIsMade) {
    std::string error;
    ASSERT_TRUE(media::MediaLibraries::load(&error)) << error;
    void* claimed = av_malloc(300u * 1024 * 1024);
    EXPECT_EQ(claimed, nullptr);
    av_freep(&claimed);
    void* picture = av_malloc(32u * 1024 * 1024);
    EXPECT_NE(picture, nullptr);
    av_freep(&picture);
}

}  // namespace
