#include "calendardata/TransactionGuard.h"

#include "logging/Logging.h"
#include "storage/DataManagerBase.h"

namespace Lumera {

TransactionGuard::TransactionGuard(DataManagerBase* dataManager) : dataManager_(dataManager)
{
    // The engine refuses a second transaction while this thread holds one:
    // then the outer owner's transaction carries these writes too.
    if (dataManager_ != nullptr) {
        owns_ = dataManager_->BeginTransaction();
    }
}

TransactionGuard::~TransactionGuard()
{
    try {
        End();
    } catch (...) {
        // Ending never throws past a scope.
    }
}

bool TransactionGuard::End()
{
    if (!owns_) {
        return true;
    }
    owns_ = false;
    const bool committed = dataManager_->EndTransaction();
    if (!committed) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] transaction rolled back");
    }
    return committed;
}

void TransactionGuard::RollBack()
{
    if (!owns_) {
        return;
    }
    owns_ = false;
    dataManager_->RollBackTransaction();
}

}  // namespace Lumera
