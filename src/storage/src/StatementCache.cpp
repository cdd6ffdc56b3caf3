/*
 * Lends out prepared statements by SQL text. Acquire marks a slot as in use, and the end of the
 * lease resets the statement and releases the slot for the next caller. Recency is a counter
 * raised on cached acquisitions, not a time.
 */
#include "StatementCache.h"

#include <algorithm>

namespace Lumera {

StatementCache::Lease::~Lease()
{
    // A moved-from lease has no slot and must release nothing.
    if (!slot_) {
        return;
    }
    // tryReset reports failure by return code instead of throwing, which matters in a destructor.
    slot_->statement.tryReset();
    try {
        slot_->statement.clearBindings();
    } catch (const std::exception&) {
        // A statement whose bindings cannot be cleared is reset; the next
        // user binds every value it needs anyway.
    }
    slot_->inUse = false;
}

void StatementCache::Lease::BindAll(const std::vector<__int64>& values) const
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1, so values[0] goes to parameter 1.
        slot_->statement.bind(static_cast<int>(i + 1), static_cast<int64_t>(values[i]));
    }
}

SQLite::Statement& StatementCache::Lease::operator*() const noexcept
{
    return slot_->statement;
}

StatementCache::Lease StatementCache::Acquire(SQLite::Database& db, const std::string& sql)
{
    const auto found = slots_.find(sql);
    if (found != slots_.end() && !found->second->inUse) {
        found->second->inUse = true;
        found->second->lastUse = ++clock_;
        return Lease(found->second);
    }
    // Prepared before anything is evicted, so a text that fails to prepare leaves the cache as it
    // was.
    auto slot = std::make_shared<Slot>(db, sql);
    slot->inUse = true;
    // When the text is cached but busy, the new slot stays out of the map and is destroyed with
    // its lease.
    if (found == slots_.end()) {
        if (slots_.size() >= kCapacity) {
            EvictOldest();
        }
        slot->lastUse = ++clock_;
        slots_.emplace(sql, slot);
    }
    return Lease(std::move(slot));
}

void StatementCache::EvictOldest()
{
    // A lease keeps its slot alive past the eviction.
    const auto oldest = std::min_element(slots_.begin(), slots_.end(), [](const auto& left, const auto& right) {
        return left.second->lastUse < right.second->lastUse;
    });
    if (oldest != slots_.end()) {
        slots_.erase(oldest);
    }
}

}  // namespace Lumera
