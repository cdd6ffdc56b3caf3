#include "quaylink/QuaylinkTestKit.h"

#include <algorithm>

namespace Quaylink::Test {

FakePeer::FakePeer(int moduleId) : client_(moduleId, false, false)
{
    auto handler = std::make_shared<const QuaylinkClient::MessageCallback>(
        [this](TagQuaylinkItem& item) { OnMessage(item); });
    std::lock_guard<std::mutex> lock(client_.mutex_);
    client_.fallback_ = std::move(handler);
}

FakePeer::~FakePeer()
{
    client_.UnRegisterMessageCallbackAll();
}

void FakePeer::OnMessage(TagQuaylinkItem& item)
{
    Message message;
    message.sender = QuaylinkClient::CurrentSender();
    message.item = item;
    message.item.data = nullptr;
    message.hasData = item.data != nullptr;
    if (item.data != nullptr) {
        message.payload.assign(item.data, static_cast<std::size_t>(item.dataLen));
    }
    std::optional<Answerer> answerer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(message);
        const auto it = answerers_.find(item.msgId);
        if (it != answerers_.end()) {
            answerer = it->second;
        }
    }
    arrived_.notify_all();
    if (!answerer) {
        return;
    }
    const std::optional<std::string> payload = answerer->make(message);
    if (!payload) {
        return;
    }
    TagQuaylinkItem reply;
    reply.destId = message.sender;
    reply.sourceId = ModuleId();
    reply.msgId = answerer->replyId;
    reply.dataLen = static_cast<std::int32_t>(payload->size());
    reply.data = payload->empty() ? nullptr : const_cast<char*>(payload->data());
    client_.PostQuaylink(reply);
}

std::vector<Message> FakePeer::Received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<Message> FakePeer::ReceivedOf(int msgId) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Message> out;
    std::copy_if(received_.begin(), received_.end(), std::back_inserter(out),
                 [msgId](const Message& m) { return m.item.msgId == msgId; });
    return out;
}

bool FakePeer::WaitFor(int msgId, Message* out, std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const Message* last = nullptr;
    const bool arrived = arrived_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const Message& m : received_) {
            if (m.item.msgId == msgId) {
                ++seen;
                last = &m;
            }
        }
        return seen >= count;
    });
    if (arrived && out != nullptr && last != nullptr) {
        *out = *last;
    }
    return arrived;
}

void FakePeer::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

void FakePeer::Answer(int requestId, int replyId, std::string payload)
{
    AnswerWith(requestId, replyId, [payload = std::move(payload)](const Message&) { return payload; });
}

void FakePeer::AnswerWith(int requestId, int replyId, std::function<std::optional<std::string>(const Message&)> make)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answerers_[requestId] = Answerer{replyId, std::move(make)};
}

void FakePeer::StopAnswering(int requestId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answerers_.erase(requestId);
}

bool FakePeer::Post(int destId, int msgId, const std::string& payload)
{
    TagQuaylinkItem item;
    item.destId = destId;
    item.sourceId = ModuleId();
    item.msgId = msgId;
    item.dataLen = static_cast<std::int32_t>(payload.size());
    item.data = payload.empty() ? nullptr : const_cast<char*>(payload.data());
    return client_.PostQuaylink(item);
}

}  // namespace Quaylink::Test
