// One cell of a group's column matrices: the nodes that occupy one column
// during one level's time range. Kept unordered, with each node's minutes
// beside it, so that entering a node is an append and an overlap test reads
// no node; the two readers that want the cell's order (start minute, then
// input index) ask for it with First and Last. A cell keeps its memory when
// emptied, for the next group. Single thread.
#pragma once

#include "CalendarNode.h"

#include <cstdint>
#include <vector>

namespace Lumera::Layout {

class NodeCell {
public:
    struct Entry {
        uint32_t first;        // start minute
        uint32_t end;          // end minute
        CalendarNode* second;  // the node

        // Strict overlap with node, as second->isOverlap(node).
        bool overlaps(const CalendarNode* node) const
        {
            if (end <= first) {
                return second->isOverlap(node);  // fails as the node test does
            }
            return first < node->endTime_ && end > node->startTime_;
        }
    };
    using const_iterator = std::vector<Entry>::const_iterator;

    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    void clear() { entries_.clear(); }

    // False when the node is already in the cell.
    bool insert(CalendarNode* node)
    {
        for (const Entry& entry : entries_) {
            if (entry.second == node) {
                return false;
            }
        }
        entries_.push_back(Entry{node->startTime_, node->endTime_, node});
        return true;
    }
    // For a node known not to be in the cell.
    void append(CalendarNode* node) { entries_.push_back(Entry{node->startTime_, node->endTime_, node}); }
    void erase(const CalendarNode* node)
    {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].second == node) {
                entries_[i] = entries_.back();
                entries_.pop_back();
                return;
            }
        }
    }
    std::size_t count(const TimedNode& value) const
    {
        for (const Entry& entry : entries_) {
            if (entry.second == value.second && entry.first == value.first) {
                return 1;
            }
        }
        return 0;
    }

    // The first (Last: the last) node of the cell in cell order that
    // overlaps node, or null.
    CalendarNode* FirstOverlapping(const CalendarNode* node) const { return Pick(node, false); }
    CalendarNode* LastOverlapping(const CalendarNode* node) const { return Pick(node, true); }

private:
    CalendarNode* Pick(const CalendarNode* node, bool last) const
    {
        const Entry* best = nullptr;
        for (const Entry& entry : entries_) {
            if (!entry.overlaps(node)) {
                continue;
            }
            if (best == nullptr || (last ? Before(*best, entry) : Before(entry, *best))) {
                best = &entry;
            }
        }
        return best != nullptr ? best->second : nullptr;
    }
    static bool Before(const Entry& a, const Entry& b)
    {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return a.second->calendarId_ < b.second->calendarId_;
    }

    std::vector<Entry> entries_;
};

}  // namespace Lumera::Layout
