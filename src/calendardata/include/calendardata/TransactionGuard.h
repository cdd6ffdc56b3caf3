// Scope guard over one storage-engine transaction, for the calendar
// facade's grouped writes. The guard that begins a transaction ends it:
// End() commits unless a tracked write failed, RollBack() undoes it, and
// leaving the scope without either ends it the way End() does. A guard made
// while this thread's transaction is open begins none and ends nothing, so
// an outer operation stays one transaction and decides its end itself.
//
// Used on the stack of one facade operation, on the thread that holds the
// transaction; never shared.
#pragma once

namespace Lumera {

class DataManagerBase;

class TransactionGuard {
public:
    explicit TransactionGuard(DataManagerBase* dataManager);
    ~TransactionGuard();

    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    TransactionGuard(TransactionGuard&&) = delete;
    TransactionGuard& operator=(TransactionGuard&&) = delete;

    // True when this guard began the transaction it holds.
    bool Owns() const { return owns_; }
    // Ends the transaction this guard began: true when it committed, false
    // when it rolled back. A guard that began none, or has ended already,
    // answers true: the outer owner decides.
    bool End();
    // Rolls back the transaction this guard began; nothing for a guard that
    // began none (its caller reports the failure to the owner).
    void RollBack();

private:
    DataManagerBase* dataManager_;
    bool owns_ = false;
};

}  // namespace Lumera
