#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

class View;

// Draws `view` and everything in it (for a window: the root controller's view
// and the presented controllers' views over it) as it would look, into a PNG
// of the view's size in points times `scale`. Lays the tree out first.
std::vector<std::uint8_t> snapshot(View& view, double scale = 1);
// Writes the snapshot to `path`; false when the file cannot be written.
bool writeSnapshot(View& view, const std::string& path, double scale = 1);

// Views whose pixels are made elsewhere (the web engine's pages) get them ready
// through a preparer, called with the snapshot's root after layout and before drawing.
void addSnapshotPreparer(std::function<void(View&)> preparer);

// The tree as text: one line per view (class, frame, state, text), indented
// two spaces per level.
std::string dumpTree(const View& view);

}  // namespace ui
