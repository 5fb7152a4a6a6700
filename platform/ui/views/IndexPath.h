#pragma once

#include <compare>
#include <cstddef>

namespace ui {

// A row (or item) within a section of a table or collection view.
struct IndexPath {
    std::size_t section = 0;
    std::size_t row = 0;

    static IndexPath forRow(std::size_t row, std::size_t section = 0) { return {section, row}; }
    static IndexPath forItem(std::size_t item, std::size_t section = 0) { return {section, item}; }
    std::size_t item() const { return row; }

    auto operator<=>(const IndexPath&) const = default;
};

}  // namespace ui
