// Messages per second and round-trip latency of the message bus between two
// clients, each beside the plain way of doing the same between two threads:
// a mutex and condition variable guarding a queue of copied payloads. A post
// is timed until it has been delivered to the receiving handler, on both
// sides, and each side checks that every message arrived with its payload
// intact. The figures compare as ratios.
#include "quaylink/QuaylinkClient.h"
#include "quaylink/QuaylinkTestKit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

constexpr int kSender = 0x10000;
constexpr int kReceiver = 0x20000;
constexpr int kRequest = 1;
constexpr int kReply = 2;

const std::string kPayload(64, 'p');
// Posts per timed iteration of the post benchmarks, delivered before the
// iteration ends.
constexpr int kBatch = 1000;

// What a receiving side has been given: messages counted and checked
// against the payload, with a wait for a count.
class Delivered {
public:
    void Note(const char* data, std::size_t len)
    {
        const bool intact = data != nullptr && len == kPayload.size() && std::memcmp(data, kPayload.data(), len) == 0;
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        damaged_ += intact ? 0 : 1;
        if (count_ >= target_) {
            reached_.notify_all();
        }
    }
    // Waits until count messages have arrived since the start; false after
    // ten seconds.
    bool WaitFor(long count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        target_ = count;
        return reached_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ >= count; });
    }
    long Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }
    long Damaged()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return damaged_;
    }

private:
    std::mutex mutex_;
    std::condition_variable reached_;
    long count_ = 0;
    long damaged_ = 0;
    long target_ = 0;
};

// Ends the benchmark with an error unless exactly posted messages arrived,
// all intact.
void CheckDelivered(benchmark::State& state, Delivered& delivered, long posted)
{
    if (delivered.Count() != posted || delivered.Damaged() != 0) {
        state.SkipWithError("messages lost, repeated or damaged");
    }
}

// The plain way: a queue of copied payloads between two threads.
class PlainQueue {
public:
    void Push(const char* data, std::size_t len)
    {
        std::unique_ptr<char[]> copy(new char[len + 1]);
        std::memcpy(copy.get(), data, len);
        copy[len] = '\0';
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.emplace_back(std::move(copy), len);
        }
        ready_.notify_one();
    }
    // Empty when closed.
    std::optional<std::pair<std::unique_ptr<char[]>, std::size_t>> Pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) {
            return std::nullopt;
        }
        auto item = std::move(queue_.front());
        queue_.pop_front();
        return item;
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<std::unique_ptr<char[]>, std::size_t>> queue_;
    bool closed_ = false;
};

TagQuaylinkItem Request(int destId, int msgId)
{
    TagQuaylinkItem item;
    item.destId = destId;
    item.msgId = msgId;
    item.dataLen = static_cast<std::int32_t>(kPayload.size());
    item.data = const_cast<char*>(kPayload.data());
    return item;
}

// Counts the messages it receives and answers requests.
class Receiver : public QuaylinkClient {
public:
    Receiver() : QuaylinkClient(kReceiver, false, false)
    {
        RegisterMessageCallback(kRequest, this, &Receiver::OnRequest);
    }
    ~Receiver() override { UnRegisterMessageCallbackAll(); }

    Delivered delivered;

    void OnRequest(TagQuaylinkItem& item)
    {
        delivered.Note(item.data, static_cast<std::size_t>(item.dataLen));
        if (item.isSync) {
            TagQuaylinkItem reply = Request(CurrentSender(), kReply);
            PostQuaylink(reply);
        }
    }
};

void BM_BusPost(benchmark::State& state)
{
    Receiver receiver;
    QuaylinkClient sender(kSender, false, false);
    const TagQuaylinkItem item = Request(kReceiver, kRequest);
    long posted = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            if (!sender.PostQuaylink(item)) {
                state.SkipWithError("post refused");
                return;
            }
        }
        posted += kBatch;
        if (!receiver.delivered.WaitFor(posted)) {
            state.SkipWithError("not delivered");
            return;
        }
    }
    Quaylink::Test::WaitIdle();
    CheckDelivered(state, receiver.delivered, posted);
    state.SetItemsProcessed(posted);
}
BENCHMARK(BM_BusPost)->UseRealTime();

void BM_PlainQueuePost(benchmark::State& state)
{
    PlainQueue queue;
    Delivered delivered;
    std::thread consumer([&] {
        while (auto item = queue.Pop()) {
            delivered.Note(item->first.get(), item->second);
        }
    });
    long posted = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            queue.Push(kPayload.data(), kPayload.size());
        }
        posted += kBatch;
        if (!delivered.WaitFor(posted)) {
            state.SkipWithError("not delivered");
            break;
        }
    }
    queue.Close();
    consumer.join();
    CheckDelivered(state, delivered, posted);
    state.SetItemsProcessed(posted);
}
BENCHMARK(BM_PlainQueuePost)->UseRealTime();

void BM_BusRoundTrip(benchmark::State& state)
{
    Receiver receiver;
    QuaylinkClient sender(kSender, false, false);
    TagQuaylinkItem item = Request(kReceiver, kRequest);
    item.isSync = true;
    TagQuaylinkItemRecv reply;
    long sent = 0;
    for (auto _ : state) {
        if (!sender.SendQuaylink(item, kReply, reply, 5000)) {
            state.SkipWithError("no reply");
            return;
        }
        ++sent;
    }
    CheckDelivered(state, receiver.delivered, sent);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusRoundTrip)->UseRealTime();

void BM_PlainQueueRoundTrip(benchmark::State& state)
{
    PlainQueue requests;
    PlainQueue replies;
    Delivered delivered;
    std::thread peer([&] {
        while (auto item = requests.Pop()) {
            delivered.Note(item->first.get(), item->second);
            replies.Push(kPayload.data(), kPayload.size());
        }
    });
    long sent = 0;
    for (auto _ : state) {
        requests.Push(kPayload.data(), kPayload.size());
        benchmark::DoNotOptimize(replies.Pop());
        ++sent;
    }
    requests.Close();
    peer.join();
    CheckDelivered(state, delivered, sent);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQueueRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
