// The start times of one expansion: ascending, without repeats, as a
// std::set holds them, but in one vector. The handlers add occurrences in
// time order, so an insert is almost always an append; a time that lands
// earlier (a wall-clock hour repeated or skipped by a daylight-saving
// change) still goes to its place. A plain value, one thread at a time.
#pragma once

#include "win/WinTypes.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

namespace Lumera {

class DateSet {
public:
    using const_iterator = std::vector<__int64>::const_iterator;

    DateSet() = default;
    DateSet(std::initializer_list<__int64> values)
    {
        for (const __int64 value : values) {
            insert(value);
        }
    }

    // True when value was not held yet.
    bool insert(__int64 value)
    {
        if (dates_.empty() || dates_.back() < value) {
            dates_.push_back(value);
            return true;
        }
        const auto it = std::lower_bound(dates_.begin(), dates_.end(), value);
        if (*it == value) {
            return false;
        }
        dates_.insert(it, value);
        return true;
    }
    // The number of values removed (0 or 1).
    std::size_t erase(__int64 value)
    {
        const auto it = std::lower_bound(dates_.begin(), dates_.end(), value);
        if (it == dates_.end() || *it != value) {
            return 0;
        }
        dates_.erase(it);
        return 1;
    }
    // Removes, in ascending order, every value for which remove(value) is true.
    template <typename Predicate>
    void EraseIf(Predicate remove)
    {
        dates_.erase(std::remove_if(dates_.begin(), dates_.end(), remove), dates_.end());
    }
    std::size_t count(__int64 value) const { return std::binary_search(dates_.begin(), dates_.end(), value) ? 1 : 0; }

    std::size_t size() const { return dates_.size(); }
    bool empty() const { return dates_.empty(); }
    const_iterator begin() const { return dates_.begin(); }
    const_iterator end() const { return dates_.end(); }

private:
    std::vector<__int64> dates_;
};

}  // namespace Lumera
