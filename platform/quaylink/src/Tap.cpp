// The test kit's view of the router: the observer the bus library finds only
// in test programs, which feeds the taps and counts the messages not yet
// handled for WaitIdle.
#include "quaylink/QuaylinkTestKit.h"

#include "Observer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Quaylink::Test {

class TestKitObserver final : public Observer {
public:
    static TestKitObserver& GetInstance()
    {
        // Never destroyed: the router reports to it until the process ends.
        static TestKitObserver* const observer = new TestKitObserver();
        return *observer;
    }

    void Posted(int sender, const TagQuaylinkItem& item, int outcome) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (taps_.empty()) {
            return;
        }
        Tap::Record record;
        record.message.sender = sender;
        record.message.item = item;
        record.message.item.data = nullptr;
        record.message.hasData = item.data != nullptr;
        if (item.data != nullptr && item.dataLen > 0) {
            record.message.payload.assign(item.data, static_cast<std::size_t>(item.dataLen));
        }
        record.outcome = static_cast<PostOutcome>(outcome);
        for (Tap* tap : taps_) {
            tap->Add(record);
        }
    }

    // Counted before the message is queued, so that the count never drops
    // below the messages a delivery thread can see.
    void Accepted() override { unhandled_.fetch_add(1); }

    void Done(std::size_t count) override
    {
        if (unhandled_.fetch_sub(static_cast<long>(count)) == static_cast<long>(count)) {
            // Taking the lock orders the wake-up after a waiter's test.
            std::lock_guard<std::mutex> lock(idleMutex_);
            idle_.notify_all();
        }
    }

    bool WaitIdle(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(idleMutex_);
        return idle_.wait_for(lock, timeout, [this] { return unhandled_.load() == 0; });
    }

    void AddTap(Tap* tap)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taps_.push_back(tap);
    }

    void RemoveTap(Tap* tap)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end());
    }

private:
    TestKitObserver() = default;
    ~TestKitObserver() = default;

    std::mutex mutex_;  // guards taps_
    std::vector<Tap*> taps_;
    std::atomic<long> unhandled_{0};
    std::mutex idleMutex_;
    std::condition_variable idle_;
};

Tap::Tap()
{
    TestKitObserver::GetInstance().AddTap(this);
}

Tap::~Tap()
{
    TestKitObserver::GetInstance().RemoveTap(this);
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
    return TestKitObserver::GetInstance().WaitIdle(timeout);
}

}  // namespace Quaylink::Test

extern "C" Quaylink::Observer* QuaylinkTestKitObserver()
{
    return &Quaylink::Test::TestKitObserver::GetInstance();
}
