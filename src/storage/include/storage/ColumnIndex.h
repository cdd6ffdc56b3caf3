// The column map of a row: column names in byte-wise order, each with its
// position in the row's value vector. Kept as one sorted vector shared
// between copies until one of them changes it, since rows are many, small
// and mostly copied or read alike (every row of one query result has the
// same columns). GetMap gives it as the std::map the interfaces use.
//
// A plain value; one thread at a time per object. Copies on other threads
// may share the vector: it is never changed while shared.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Lumera {

class ColumnIndex {
public:
    using Entry = std::pair<std::string, int>;
    using const_iterator = std::vector<Entry>::const_iterator;

    const_iterator begin() const { return Entries().begin(); }
    const_iterator end() const { return Entries().end(); }
    bool empty() const { return !entries_ || entries_->empty(); }
    std::size_t size() const { return entries_ ? entries_->size() : 0; }
    void clear()
    {
        entries_.reset();
        next_ = 0;
    }
    void reserve(std::size_t n) { Own().reserve(n); }

    // The position of name, or -1.
    int Find(const std::string& name) const
    {
        if (!entries_) {
            return -1;
        }
        const auto it = LowerBound(*entries_, name);
        return it != entries_->end() && it->first == name ? it->second : -1;
    }

    // The position of name; a new name takes the largest position + 1
    // (0 when empty), so a removed largest position is taken again.
    int Register(const std::string& name)
    {
        if (entries_) {
            const auto it = LowerBound(*entries_, name);
            if (it != entries_->end() && it->first == name) {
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
        if (entries_ == other.entries_) {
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
    const std::vector<Entry>& Entries() const { return entries_ ? *entries_ : Empty(); }

    // The vector, made this object's own before a change.
    std::vector<Entry>& Own()
    {
        if (!entries_) {
            entries_ = std::make_shared<std::vector<Entry>>();
        } else if (entries_.use_count() > 1) {
            auto own = std::make_shared<std::vector<Entry>>();
            own->reserve(entries_->size() + 1);  // a change usually adds a name
            own->assign(entries_->begin(), entries_->end());
            entries_ = std::move(own);
        }
        return *entries_;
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

    std::shared_ptr<std::vector<Entry>> entries_;
    int next_ = 0;  // largest position + 1
};

}  // namespace Lumera
