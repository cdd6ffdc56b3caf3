// An ordered set kept in one sorted array: the engine's sets hold a few
// entries each and are walked far more often than changed, so one
// block of memory beats a node per element, and the first few elements live
// inside the set itself, so that most sets never allocate. Iterators and
// references are invalidated by every insertion and erasure and by a move.
// Single thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Lumera::Layout {

template <typename T, typename Less, std::size_t InlineCount = 4>
class FlatSet {
public:
    using value_type = T;
    using const_iterator = const T*;
    using iterator = const_iterator;

    FlatSet() = default;
    // Takes the values in any order; duplicates are kept once.
    explicit FlatSet(std::vector<T> values)
    {
        std::sort(values.begin(), values.end(), Less{});
        values.erase(std::unique(values.begin(), values.end(),
                                 [](const T& a, const T& b) { return !Less{}(a, b) && !Less{}(b, a); }),
                     values.end());
        assign(values.data(), values.size());
    }
    FlatSet(const FlatSet& other) { assign(other.data_, other.size_); }
    // Replaces the contents with the values (any order, duplicates kept
    // once), keeping this set's memory; values is sorted on the way (values
    // that come sorted are only checked).
    void assignFrom(std::vector<T>& values)
    {
        if (!std::is_sorted(values.begin(), values.end(), Less{})) {
            std::sort(values.begin(), values.end(), Less{});
        }
        values.erase(std::unique(values.begin(), values.end(),
                                 [](const T& a, const T& b) { return !Less{}(a, b) && !Less{}(b, a); }),
                     values.end());
        size_ = 0;
        assign(values.data(), values.size());
    }
    FlatSet& operator=(const FlatSet& other)
    {
        if (this != &other) {
            size_ = 0;
            assign(other.data_, other.size_);
        }
        return *this;
    }
    FlatSet(FlatSet&& other) noexcept { takeFrom(other); }
    FlatSet& operator=(FlatSet&& other) noexcept
    {
        if (this != &other) {
            release();
            takeFrom(other);
        }
        return *this;
    }
    ~FlatSet() { release(); }

    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

    // Like std::set::insert: the position of the element and whether it was new.
    std::pair<const_iterator, bool> insert(const T& value)
    {
        const T* at = std::lower_bound(begin(), end(), value, Less{});
        if (at != end() && !Less{}(value, *at)) {
            return {at, false};
        }
        const std::size_t position = static_cast<std::size_t>(at - data_);
        if (size_ == capacity_) {
            reallocate(capacity_ * 2);
        }
        std::move_backward(data_ + position, data_ + size_, data_ + size_ + 1);
        data_[position] = value;
        ++size_;
        return {data_ + position, true};
    }
    std::size_t erase(const T& value)
    {
        const T* at = std::lower_bound(begin(), end(), value, Less{});
        if (at == end() || Less{}(value, *at)) {
            return 0;
        }
        const std::size_t position = static_cast<std::size_t>(at - data_);
        std::move(data_ + position + 1, data_ + size_, data_ + position);
        --size_;
        return 1;
    }
    std::size_t count(const T& value) const
    {
        const T* at = std::lower_bound(begin(), end(), value, Less{});
        return at != end() && !Less{}(value, *at) ? 1 : 0;
    }

private:
    // Moves the elements into a heap block of the given capacity.
    void reallocate(std::size_t capacity)
    {
        T* block = new T[capacity];
        std::move(data_, data_ + size_, block);
        release();
        data_ = block;
        capacity_ = capacity;
    }
    void release()
    {
        if (data_ != inline_) {
            delete[] data_;
        }
        data_ = inline_;
        capacity_ = InlineCount;
    }
    // Replaces the (empty) contents with count values.
    void assign(const T* values, std::size_t count)
    {
        if (count > capacity_) {
            reallocate(count);
        }
        std::copy(values, values + count, data_);
        size_ = count;
    }
    void takeFrom(FlatSet& other)
    {
        if (other.data_ == other.inline_) {
            std::copy(other.inline_, other.inline_ + other.size_, inline_);
        } else {
            data_ = other.data_;
            capacity_ = other.capacity_;
            other.data_ = other.inline_;
            other.capacity_ = InlineCount;
        }
        size_ = other.size_;
        other.size_ = 0;
    }

    T inline_[InlineCount];
    T* data_ = inline_;
    std::size_t size_ = 0;
    std::size_t capacity_ = InlineCount;
};

}  // namespace Lumera::Layout
