// Resizing a list of lists without giving up the memory of the inner ones:
// the lists cut off wait, emptied, in a spare list for the next growth, so
// that groups of changing sizes laid out one after the other stop
// allocating once they have seen their largest shape. Single thread.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace Lumera::Layout {

template <typename List>
void ResizeKeeping(std::vector<List>& lists, std::vector<List>& spare, std::size_t count)
{
    while (lists.size() > count) {
        lists.back().clear();
        spare.push_back(std::move(lists.back()));
        lists.pop_back();
    }
    while (lists.size() < count) {
        if (spare.empty()) {
            lists.emplace_back();
        } else {
            lists.push_back(std::move(spare.back()));
            spare.pop_back();
        }
    }
}

}  // namespace Lumera::Layout
