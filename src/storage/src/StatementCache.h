// Prepared statements of one connection, keyed by their SQL text, so that a
// statement shape run again and again (an alert row, a row insert) is
// prepared once. Callers bind their values; a text with values pasted in
// would only fill the cache with single-use entries.
//
// Owned by the engine's private state and used under the engine's mutex;
// must be destroyed (or cleared) before its connection.
#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "win/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Lumera {

class StatementCache {
    struct Slot;

public:
    // Entries kept; the least recently used one goes when another comes.
    static constexpr std::size_t kCapacity = 64;

    // The use of one statement: it is reset and its bindings cleared when
    // the lease ends, so the next user starts clean and no read stays open.
    class Lease {
    public:
        explicit Lease(std::shared_ptr<Slot> slot) noexcept : slot_(std::move(slot)) {}
        ~Lease();
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        // Binds values to the statement's placeholders 1, 2, ... in order.
        void BindAll(const std::vector<__int64>& values) const;
        SQLite::Statement& operator*() const noexcept;
        SQLite::Statement* operator->() const noexcept { return &**this; }

    private:
        std::shared_ptr<Slot> slot_;
    };

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // The cached statement for sql, prepared on db when new. A statement
    // still in use (a change callback running the same text again) is not
    // shared: that caller gets one of its own. Throws what preparing throws.
    Lease Acquire(SQLite::Database& db, const std::string& sql);
    void Clear() noexcept { slots_.clear(); }
    std::size_t Size() const noexcept { return slots_.size(); }

private:
    struct Slot {
        Slot(SQLite::Database& db, const std::string& sql) : statement(db, sql) {}
        SQLite::Statement statement;
        bool inUse = false;
        std::uint64_t lastUse = 0;
    };

    void EvictOldest();

    std::unordered_map<std::string, std::shared_ptr<Slot>> slots_;
    std::uint64_t clock_ = 0;
};

}  // namespace Lumera
