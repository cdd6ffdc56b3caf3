// An ordered set kept in one sorted vector: the engine's sets hold a few
// node references each and are walked far more often than changed, so one
// block of memory beats a node per element. Iterators and references are
// invalidated by every insertion and erasure. Single thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Lumera::Layout {

template <typename T, typename Less>
class FlatSet {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;

    FlatSet() = default;
    // Takes the values in any order; duplicates are kept once.
    explicit FlatSet(std::vector<T> values) : items_(std::move(values))
    {
        std::sort(items_.begin(), items_.end(), Less{});
        items_.erase(std::unique(items_.begin(), items_.end(),
                                 [](const T& a, const T& b) { return !Less{}(a, b) && !Less{}(b, a); }),
                     items_.end());
    }

    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }

    // Like std::set::insert: the position of the element and whether it was new.
    std::pair<const_iterator, bool> insert(const T& value)
    {
        const auto at = std::lower_bound(items_.begin(), items_.end(), value, Less{});
        if (at != items_.end() && !Less{}(value, *at)) {
            return {at, false};
        }
        if (items_.capacity() == 0) {
            // Room for a few at once instead of growing one by one.
            const auto offset = at - items_.begin();
            items_.reserve(kFirstCapacity);
            return {items_.insert(items_.begin() + offset, value), true};
        }
        return {items_.insert(at, value), true};
    }
    std::size_t erase(const T& value)
    {
        const auto at = std::lower_bound(items_.begin(), items_.end(), value, Less{});
        if (at == items_.end() || Less{}(value, *at)) {
            return 0;
        }
        items_.erase(at);
        return 1;
    }
    std::size_t count(const T& value) const
    {
        const auto at = std::lower_bound(items_.begin(), items_.end(), value, Less{});
        return at != items_.end() && !Less{}(value, *at) ? 1 : 0;
    }

private:
    static constexpr std::size_t kFirstCapacity = 4;

    std::vector<T> items_;
};

}  // namespace Lumera::Layout
