// Transactions and change notification.
#include "storage/DataManager.h"

#include "DataManagerImpl.h"
#include "logging/Logging.h"

#include <SQLiteCpp/Transaction.h>

#include <new>
#include <vector>

namespace Lumera {

// Gives back the extra lock level that BeginTransaction took. It must run on the thread that began
// the transaction, with the caller's own guard still in place; other threads get in only once that
// guard is gone too.
void DataManager::ReleaseTransactionHold()
{
    transactionOwner_ = std::thread::id();
    mutex_.unlock();
}

// On success the calling thread keeps mutex_ after the return: the guard is one level, the
// explicit lock below a second, and only the guard's is given back here. Each true result
// therefore needs one EndTransaction, CommitTransaction or RollBackTransaction on the same thread,
// while a false result leaves nothing to end.
bool DataManager::BeginTransaction()
{
    LOG_WARN("[Calendar:DataManager] enter BeginTransaction");
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Transactions do not nest: the mutex is recursive, so the owning thread can get this far
    // again, and it is turned away without a further lock level.
    if (implMember_ && implMember_->transaction) {
        LOG_WARN("[Calendar:DataManager] Transaction alredy began");
        return false;
    }
    if (!implMember_ || !implMember_->db) {
        LOG_WARN("[Calendar:DataManager] implMember_->db null");
        return false;
    }
    try {
        implMember_->transaction.reset(new (std::nothrow) SQLite::Transaction(*implMember_->db));
        if (!implMember_->transaction) {
            LOG_WARN("[Calendar:DataManager] make_unique fail");
            return false;
        }
    } catch (const std::exception& e) {
        LOG_WARN("[Calendar:DataManager] SQLite::Transaction exception:" << e.what());
        implMember_->transaction.reset();
        return false;
    }
    // Held until the transaction ends: other threads wait instead of
    // writing into this thread's transaction.
    mutex_.lock();
    transactionOwner_ = std::this_thread::get_id();
    return true;
}

// Ends the transaction in every case and returns true only if the commit went through. The flag is
// set back to true so that a failure now does not count against the next transaction.
bool DataManager::FinishTransaction(bool onlyWhenAllWritesSucceeded)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!implMember_ || !implMember_->transaction) {
        LOG_WARN("[Calendar:DataManager] Transaction nullptr");
        if (implMember_) {
            implMember_->allWritesSucceeded = true;
        }
        return false;
    }
    bool committed = false;
    if (implMember_->allWritesSucceeded || !onlyWhenAllWritesSucceeded) {
        try {
            implMember_->transaction->commit();
            committed = true;
            LOG_DEBUG("[Calendar:DataManager] Transaction commit");
        } catch (const std::exception& e) {
            // The exception is not passed on; committed stays false and the reset below rolls the
            // changes back.
            LOG_ERROR("[Calendar:DataManager] Transaction commit exception: " << e.what());
        }
    } else {
        LOG_WARN("[Calendar:DataManager] Transaction rollback: a write failed");
    }
    implMember_->transaction.reset();  // rolls back unless committed
    implMember_->allWritesSucceeded = true;
    ReleaseTransactionHold();
    return committed;
}

// Keeps all or nothing: if the second of three row inserts failed, none of them remains.
bool DataManager::EndTransaction()
{
    LOG_DEBUG("[Calendar:DataManager] enter EndTransaction");
    return FinishTransaction(true);
}

// Commits whatever succeeded: in the same case the first and third rows remain.
bool DataManager::CommitTransaction()
{
    LOG_DEBUG("[Calendar:DataManager] enter CommitTransaction");
    return FinishTransaction(false);
}

bool DataManager::RollBackTransaction()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!implMember_ || !implMember_->transaction) {
        LOG_WARN("[Calendar:DataManager] Transaction null");
        if (implMember_) {
            implMember_->allWritesSucceeded = true;
        }
        return false;
    }
    implMember_->transaction.reset();
    implMember_->allWritesSucceeded = true;
    ReleaseTransactionHold();
    return true;
}

// Callbacks are appended without a check for repeats, so one registered twice is called twice per
// change. The table must already be configured.
bool DataManager::RegisterNotification(const std::string& table,
                                       const std::function<void(std::any, NOTIFY_TYPE)>& callback) noexcept
{
    LOG_WARN("[Calendar:DataManager] RegisterNotification :" << table);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    try {
        if (implMember_) {
            const auto it = implMember_->tables.find(table);
            if (it != implMember_->tables.end()) {
                it->second.callbacks.push_back(callback);
                return true;
            }
        }
        LOG_WARN("[Calendar:DataManager] not find " << table);
        return false;
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] RegisterNotification exception: " << e.what());
        return false;
    }
}

// Takes no lock itself; the write functions that call it already hold mutex_.
bool DataManager::HasSubscribers(const std::string& table) const
{
    const TableConf* conf = FindTable(table);
    return conf != nullptr && !conf->callbacks.empty();
}

// Calls the subscribers on the writing thread while mutex_ is held. The mutex is recursive, so a
// callback may use this manager on that thread, but other threads wait until the last one returns.
void DataManager::Notify(const std::string& table, const std::any& data, NOTIFY_TYPE type) noexcept
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<NotifyCallback> callbacks;
    try {
        const TableConf* conf = FindTable(table);
        if (conf == nullptr) {
            LOG_WARN("[Calendar:DataManager] not find " << table);
            return;
        }
        // A copy: a callback may register further callbacks.
        callbacks = conf->callbacks;
    } catch (const std::exception& e) {
        LOG_ERROR("[Calendar:DataManager] notify exception: " << e.what());
        return;
    }
    for (const auto& callback : callbacks) {
        // Each callback has its own try, so one that throws does not keep the rest from being
        // told, and nothing leaves this noexcept function.
        try {
            if (callback) {
                callback(data, type);
            }
        } catch (const std::exception& e) {
            LOG_ERROR("[Calendar:DataManager] callback exception for " << table << ": " << e.what());
        } catch (...) {
            LOG_ERROR("[Calendar:DataManager] callback exception for " << table);
        }
    }
}

}  // namespace Lumera
