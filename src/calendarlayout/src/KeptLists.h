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

// The first size() elements of a pool that keeps the elements of earlier
// uses, so that an element is filled again in place (with its memory)
// instead of being moved in and out of a spare list. Elements keep their
// place until the pool grows.
template <typename T>
class KeptPool {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T& front() { return items_.front(); }
    const T& front() const { return items_.front(); }
    T* begin() { return items_.data(); }
    T* end() { return items_.data() + count_; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + count_; }
    // No elements; the pool keeps them for later.
    void clear() { count_ = 0; }
    // The next kept element, now counted, to be filled again; null when
    // there is none left and a new one must be added.
    T* reuse() { return count_ < items_.size() ? &items_[count_++] : nullptr; }
    void add(T&& item)
    {
        items_.push_back(std::move(item));
        count_ = items_.size();
    }

private:
    std::vector<T> items_;
    std::size_t count_ = 0;
};

}  // namespace Lumera::Layout
