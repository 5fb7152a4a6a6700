#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/SegmentJoin.h"

namespace media {

// Joins recordings as the recorder writes them (fragmented MP4 files of the same tracks and
// codec set-ups, with plain timelines) by copying each fragment's media whole, in place, and
// writing the joined index from their tables: the media is never read into the process, and
// on one file system the kernel copies it. The joined file is the one the general join
// makes, index first. None, before anything is written, when the segments are not all such
// recordings: the general join then takes them, or explains what is wrong with them.
std::optional<JoinOutcome> copyFragments(const std::vector<std::string>& inputs, const std::string& output,
                                         const std::function<void(double)>& progress, const std::atomic<bool>& cancel);

}  // namespace media
