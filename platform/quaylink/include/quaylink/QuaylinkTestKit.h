// Test kit of the message bus: a tap that records every post, a wait for the
// bus to go idle, and a fake peer that records what it receives and can
// answer. A library of its own (libQuaylinkTestKit.so) that only test
// programs link; the shipped bus library holds none of it. Every class here
// is thread-safe.
#pragma once

#include "quaylink/QuaylinkClient.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Quaylink::Test {

class TestKitObserver;

// What the bus did with one post.
enum class PostOutcome {
    Queued,   // handed to the destination's delivery queue
    Replied,  // taken by a waiting SendQuaylink as its reply
    Refused,  // refused: bad length, over a bound, unknown destination, bus shutting down
};

// One message as it was posted or received.
struct Message {
    int sender = -1;          // the real sender, stamped by the bus
    TagQuaylinkItem item;     // the fields as posted; item.data is always null here
    bool hasData = false;     // whether the post carried a data pointer
    std::string payload;      // exactly the dataLen bytes posted (empty when refused for its length)
};

// Records every post on the bus while it lives (several taps may live at
// once; each sees every post).
class Tap {
public:
    struct Record {
        Message message;
        PostOutcome outcome = PostOutcome::Queued;
    };

    Tap();
    ~Tap();
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

    std::vector<Record> Records() const;
    // The records of one message id, in posting order.
    std::vector<Record> RecordsOf(int msgId) const;
    void Clear();

private:
    friend class TestKitObserver;
    void Add(Record record);

    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

// Waits until every delivery queue is empty and no handler runs (a handler
// blocked in SendQuaylink counts as running). False on time-out.
bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A bus client that records every message it receives, whatever its id, and
// can answer requests.
class FakePeer {
public:
    explicit FakePeer(int moduleId);
    ~FakePeer();
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;

    // Every message received so far, in order.
    std::vector<Message> Received() const;
    // The messages of one id received so far.
    std::vector<Message> ReceivedOf(int msgId) const;
    // Waits until `count` messages msgId have arrived in all; fills out with
    // the last of them when given. False on time-out.
    bool WaitFor(int msgId, Message* out = nullptr, std::size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Clear();

    // From now on answers every message requestId by posting replyId with
    // the payload back to its real sender (from the delivery thread).
    void Answer(int requestId, int replyId, std::string payload);
    // As Answer, with the reply payload computed from the request; nullopt
    // sends no answer.
    void AnswerWith(int requestId, int replyId, std::function<std::optional<std::string>(const Message&)> make);
    // Stops answering requestId.
    void StopAnswering(int requestId);

    // Posts msgId with exactly the payload bytes (no data pointer when
    // payload is empty) to destId; sourceId is this peer's id.
    bool Post(int destId, int msgId, const std::string& payload = {});
    // Posts the record as given.
    bool Post(const TagQuaylinkItem& item) { return client_.PostQuaylink(item); }

    QuaylinkClient& Client() { return client_; }
    int ModuleId() const { return client_.ModuleId(); }

private:
    struct Answerer {
        int replyId;
        std::function<std::optional<std::string>(const Message&)> make;
    };

    void OnMessage(TagQuaylinkItem& item);

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Message> received_;
    std::map<int, Answerer> answerers_;
    QuaylinkClient client_;  // last: stops delivering before the members above go
};

}  // namespace Quaylink::Test
