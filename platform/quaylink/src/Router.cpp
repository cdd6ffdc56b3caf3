#include "Router.h"

#include "quaylink/QuaylinkTestKit.h"

#include "logging/Logging.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ios>

namespace Quaylink {

namespace {

// Shuts the router down when the process exits (static destruction), so that
// no delivery thread is left waiting and no request waits for a peer that is
// gone. The router itself stays: clients destroyed later still leave it
// safely.
struct ExitGuard {
    explicit ExitGuard(void (*shutdown)()) : shutdown_(shutdown) {}
    ~ExitGuard() { shutdown_(); }
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;
    void (*shutdown_)();
};

std::unique_ptr<char[]> CopyPayload(const TagQuaylinkItem& item)
{
    if (item.data == nullptr) {
        return nullptr;
    }
    const auto len = static_cast<std::size_t>(item.dataLen);
    std::unique_ptr<char[]> bytes(new char[len + 1]);
    std::memcpy(bytes.get(), item.data, len);
    bytes[len] = '\0';
    return bytes;
}

// A positive whole number from the environment, else fallback.
std::size_t SizeSetting(const char* name, std::size_t fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    std::size_t value = 0;
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, value);
    if (error != std::errc() || at != end || value == 0) {
        LOG_WARN("[Quaylink] " << name << " is not a positive number, using " << fallback);
        return fallback;
    }
    return value;
}

}  // namespace

Router::Router()
    : maxPostBytes_(SizeSetting("LUMERA_BUS_MAX_POST_BYTES", kDefaultMaxPostBytes)),
      maxQueued_(SizeSetting("LUMERA_BUS_MAX_QUEUED", kDefaultMaxQueued)),
      observer_(QuaylinkTestKitObserver != nullptr ? QuaylinkTestKitObserver() : nullptr)
{
}

Router& Router::GetInstance()
{
    // Never destroyed: a client may outlive every other static object.
    static Router* const router = new Router();
    static ExitGuard guard([] { router->Shutdown(); });
    return *router;
}

bool Router::Join(int moduleId, std::shared_ptr<Mailbox> mailbox)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (shuttingDown_) {
        return false;
    }
    return mailboxes_.emplace(moduleId, std::move(mailbox)).second;
}

void Router::Leave(int moduleId, const Mailbox* mailbox)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = mailboxes_.find(moduleId);
    if (it != mailboxes_.end() && it->second.get() == mailbox) {
        mailboxes_.erase(it);
    }
}

bool Router::Refuse(int sender, const TagQuaylinkItem& item, const char* why)
{
    LOG_WARN("[Quaylink] post refused (" << why << "): msg 0x" << std::hex << item.msgId << " from 0x" << sender
                                         << " to 0x" << item.destId << std::dec << ", dataLen " << item.dataLen);
    Record(sender, item, Test::PostOutcome::Refused);
    return false;
}

void Router::Record(int sender, const TagQuaylinkItem& item, Test::PostOutcome outcome)
{
    if (observer_ != nullptr) {
        observer_->Posted(sender, item, static_cast<int>(outcome));
    }
}

bool Router::TakeReply(int sender, const TagQuaylinkItem& item)
{
    const auto it = std::find_if(waiters_.begin(), waiters_.end(), [&](const Waiter* w) {
        return !w->done && w->requester == item.destId && w->from == sender && w->replyId == item.msgId;
    });
    if (it == waiters_.end()) {
        return false;
    }
    Waiter& waiter = **it;
    TagQuaylinkItemRecv& reply = *waiter.reply;
    reply.destId = item.destId;
    reply.sourceId = sender;
    reply.msgId = item.msgId;
    reply.param = item.param;
    reply.reserved1 = item.reserved1;
    reply.reserved2 = item.reserved2;
    if (item.data != nullptr) {
        reply.payload.assign(item.data, static_cast<std::size_t>(item.dataLen));
    } else {
        reply.payload.clear();
    }
    waiter.done = true;
    waiter.cv.notify_all();
    return true;
}

bool Router::Prepare(int sender, const TagQuaylinkItem& item, Envelope& envelope)
{
    if (item.dataLen < 0 || (item.dataLen > 0 && item.data == nullptr)) {
        std::lock_guard<std::mutex> lock(mutex_);
        return Refuse(sender, item, item.dataLen < 0 ? "negative length" : "length without data");
    }
    if (static_cast<std::size_t>(item.dataLen) > maxPostBytes_) {
        std::lock_guard<std::mutex> lock(mutex_);
        return Refuse(sender, item, "payload above LUMERA_BUS_MAX_POST_BYTES");
    }
    // Copied now: the caller's buffer may go as soon as the post returns.
    envelope = Envelope{item, sender, CopyPayload(item)};
    envelope.item.data = envelope.bytes.get();
    return true;
}

bool Router::Route(int sender, const TagQuaylinkItem& item, Envelope&& envelope)
{
    if (shuttingDown_) {
        return Refuse(sender, item, "bus shutting down");
    }
    if (TakeReply(sender, item)) {
        Record(sender, item, Test::PostOutcome::Replied);
        return true;
    }
    const auto it = mailboxes_.find(item.destId);
    if (it == mailboxes_.end()) {
        return Refuse(sender, item, "unknown destination");
    }
    // Counted before the push, so that the count never drops below the
    // messages a delivery thread can see.
    if (observer_ != nullptr) {
        observer_->Accepted();
    }
    const Mailbox::PushResult pushed = it->second->Push(std::move(envelope), maxQueued_);
    if (pushed != Mailbox::PushResult::Queued) {
        MessagesDone(1);
        return Refuse(sender, item,
                      pushed == Mailbox::PushResult::Full ? "destination mailbox full" : "destination closing");
    }
    Record(sender, item, Test::PostOutcome::Queued);
    return true;
}

bool Router::Post(int sender, const TagQuaylinkItem& item)
{
    Envelope envelope;
    if (!Prepare(sender, item, envelope)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return Route(sender, item, std::move(envelope));
}

bool Router::Request(int sender, const TagQuaylinkItem& item, int replyId, TagQuaylinkItemRecv& reply,
                     unsigned timeoutMs)
{
    Envelope envelope;
    if (!Prepare(sender, item, envelope)) {
        return false;
    }
    TagQuaylinkItemRecv received;
    Waiter waiter(sender, item.destId, replyId, &received);
    std::unique_lock<std::mutex> lock(mutex_);
    // The waiter is in place before the request leaves, so a reply can
    // never come too early.
    waiters_.push_back(&waiter);
    const bool posted = Route(sender, item, std::move(envelope));
    if (posted) {
        waiter.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return waiter.done || shuttingDown_; });
    }
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
    lock.unlock();
    if (!waiter.done) {
        if (posted) {
            LOG_WARN("[Quaylink] no reply 0x" << std::hex << replyId << " from 0x" << item.destId << " to msg 0x"
                                              << item.msgId << std::dec << " within " << timeoutMs << " ms");
        }
        return false;
    }
    reply = std::move(received);
    return true;
}

void Router::MessagesDone(std::size_t count)
{
    if (count != 0 && observer_ != nullptr) {
        observer_->Done(count);
    }
}

void Router::Shutdown()
{
    std::map<int, std::shared_ptr<Mailbox>> mailboxes;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shuttingDown_ = true;
        mailboxes.swap(mailboxes_);
        for (Waiter* waiter : waiters_) {
            waiter->cv.notify_all();
        }
    }
    for (auto& [id, mailbox] : mailboxes) {
        MessagesDone(mailbox->Close());
    }
}

}  // namespace Quaylink
