// Messages per second and round-trip latency of the message bus between two
// clients, each beside the plain way of doing the same between two threads:
// a mutex and condition variable guarding a queue of copied payloads. The
// figures compare as ratios.
#include "quaylink/QuaylinkClient.h"
#include "quaylink/QuaylinkTestKit.h"

#include <benchmark/benchmark.h>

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

    void OnRequest(TagQuaylinkItem& item)
    {
        benchmark::DoNotOptimize(item.data[0]);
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
    for (auto _ : state) {
        sender.PostQuaylink(item);
    }
    Quaylink::Test::WaitIdle();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusPost)->UseRealTime();

void BM_PlainQueuePost(benchmark::State& state)
{
    PlainQueue queue;
    std::thread consumer([&] {
        while (auto item = queue.Pop()) {
            benchmark::DoNotOptimize(item->first[0]);
        }
    });
    for (auto _ : state) {
        queue.Push(kPayload.data(), kPayload.size());
    }
    queue.Close();
    consumer.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQueuePost)->UseRealTime();

void BM_BusRoundTrip(benchmark::State& state)
{
    Receiver receiver;
    QuaylinkClient sender(kSender, false, false);
    TagQuaylinkItem item = Request(kReceiver, kRequest);
    item.isSync = true;
    TagQuaylinkItemRecv reply;
    for (auto _ : state) {
        if (!sender.SendQuaylink(item, kReply, reply, 5000)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusRoundTrip)->UseRealTime();

void BM_PlainQueueRoundTrip(benchmark::State& state)
{
    PlainQueue requests;
    PlainQueue replies;
    std::thread peer([&] {
        while (auto item = requests.Pop()) {
            replies.Push(item->first.get(), item->second);
        }
    });
    for (auto _ : state) {
        requests.Push(kPayload.data(), kPayload.size());
        benchmark::DoNotOptimize(replies.Pop());
    }
    requests.Close();
    peer.join();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainQueueRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
