// The column map of a row: column names in byte-wise order, each with its
// position in the row's value vector. Kept as one sorted vector shared
// between copies until one of them changes it, since rows are many, small
// and mostly copied or read alike (every row of one query result has the
// same columns). GetMap gives it as the std::map the interfaces use.
//
// A plain value; one thread at a time per object. Copies on other threads
// may share the vector: it is never changed while shared, and a copy takes
// it over for a change only after every other holder's last use (the count
// is released on drop and acquired before the change).
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Lumera {

class ColumnIndex {
public:
    using Entry = std::pair<std::string, int>;
    using const_iterator = std::vector<Entry>::const_iterator;

    ColumnIndex() = default;
    ColumnIndex(const ColumnIndex& other) noexcept : shared_(other.shared_), next_(other.next_)
    {
        if (shared_ != nullptr) {
            shared_->holders.fetch_add(1, std::memory_order_relaxed);
        }
    }
    ColumnIndex(ColumnIndex&& other) noexcept : shared_(other.shared_), next_(other.next_)
    {
        other.shared_ = nullptr;
        other.next_ = 0;
    }
    ColumnIndex& operator=(ColumnIndex other) noexcept
    {
        std::swap(shared_, other.shared_);
        std::swap(next_, other.next_);
        return *this;
    }
    ~ColumnIndex() { Release(); }

    const_iterator begin() const { return Entries().begin(); }
    const_iterator end() const { return Entries().end(); }
    bool empty() const { return shared_ == nullptr || shared_->entries.empty(); }
    std::size_t size() const { return shared_ != nullptr ? shared_->entries.size() : 0; }
    void clear()
    {
        Release();
        next_ = 0;
    }
    void reserve(std::size_t n) { Own().reserve(n); }

    // The position of name, or -1.
    int Find(const std::string& name) const
    {
        if (shared_ == nullptr) {
            return -1;
        }
        const auto it = LowerBound(shared_->entries, name);
        return it != shared_->entries.end() && it->first == name ? it->second : -1;
    }

    // The position of name; a new name takes the largest position + 1
    // (0 when empty), so a removed largest position is taken again.
    int Register(const std::string& name)
    {
        // Names often come in order (members of a JSON object, columns of
        // a select): a name after the last one is appended without a search.
        if (shared_ != nullptr && !shared_->entries.empty() && shared_->entries.back().first < name) {
            auto& entries = Own();
            entries.emplace_back(name, next_);
            return next_++;
        }
        if (shared_ != nullptr) {
            const auto it = LowerBound(shared_->entries, name);
            if (it != shared_->entries.end() && it->first == name) {
                return it->second;
            }
        }
        auto& entries = Own();
        const int position = next_;
        entries.insert(LowerBound(entries, name), Entry(name, position));
        ++next_;
        return position;
    }

    bool Erase(const std::string& name)
    {
        if (Find(name) < 0) {
            return false;
        }
        auto& entries = Own();
        const auto it = LowerBound(entries, name);
        const int position = it->second;
        entries.erase(it);
        if (position == next_ - 1) {
            next_ = 0;
            for (const auto& entry : entries) {
                next_ = std::max(next_, entry.second + 1);
            }
        }
        return true;
    }

    // Whether both map the same names to the same positions and would give
    // a new name the same position.
    bool SameAs(const ColumnIndex& other) const
    {
        if (next_ != other.next_) {
            return false;
        }
        if (shared_ == other.shared_) {
            return true;
        }
        return Entries() == other.Entries();
    }

    std::map<std::string, int> GetMap() const { return std::map<std::string, int>(begin(), end()); }

private:
    static const std::vector<Entry>& Empty()
    {
        static const std::vector<Entry> empty;
        return empty;
    }
    const std::vector<Entry>& Entries() const { return shared_ != nullptr ? shared_->entries : Empty(); }

    // The vector with the number of indexes holding it.
    struct Shared {
        std::atomic<long> holders{1};
        std::vector<Entry> entries;
    };

    void Release() noexcept
    {
        if (shared_ != nullptr && shared_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete shared_;
        }
        shared_ = nullptr;
    }

    // The vector, made this object's own before a change.
    std::vector<Entry>& Own()
    {
        if (shared_ == nullptr) {
            shared_ = new Shared();
        } else if (shared_->holders.load(std::memory_order_acquire) > 1) {
            auto* own = new Shared();
            own->entries.reserve(shared_->entries.size() + 1);  // a change usually adds a name
            own->entries.assign(shared_->entries.begin(), shared_->entries.end());
            Release();
            shared_ = own;
        }
        return shared_->entries;
    }

    static bool Before(const Entry& entry, const std::string& key) { return entry.first < key; }
    static std::vector<Entry>::iterator LowerBound(std::vector<Entry>& entries, const std::string& name)
    {
        return std::lower_bound(entries.begin(), entries.end(), name, &ColumnIndex::Before);
    }
    static std::vector<Entry>::const_iterator LowerBound(const std::vector<Entry>& entries, const std::string& name)
    {
        return std::lower_bound(entries.begin(), entries.end(), name, &ColumnIndex::Before);
    }

    Shared* shared_ = nullptr;
    int next_ = 0;  // largest position + 1
};

}  // namespace Lumera
