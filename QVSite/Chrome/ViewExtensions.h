#pragma once

#include <functional>

#include "ui/views/View.h"

namespace QVSite {

// Removes from `view`, in subview order, each direct subview the test answers true for.
void clearSubviews(ui::View& view, const std::function<bool(ui::View&)>& test);

}  // namespace QVSite
