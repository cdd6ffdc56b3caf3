// The parts of the test kit that the router itself feeds: they live in the
// bus library, beside the router.
#include "quaylink/QuaylinkTestKit.h"

#include "Router.h"

namespace Quaylink::Test {

Tap::Tap()
{
    Router::GetInstance().AddTap(this);
}

Tap::~Tap()
{
    Router::GetInstance().RemoveTap(this);
}

std::vector<Tap::Record> Tap::Records() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::vector<Tap::Record> Tap::RecordsOf(int msgId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Record> out;
    for (const Record& record : records_) {
        if (record.message.item.msgId == msgId) {
            out.push_back(record);
        }
    }
    return out;
}

void Tap::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

void Tap::Add(Record record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(record));
}

bool WaitIdle(std::chrono::milliseconds timeout)
{
    return Router::GetInstance().WaitIdle(timeout);
}

}  // namespace Quaylink::Test
