#include "quaylink/QuaylinkClient.h"

#include "Mailbox.h"
#include "Router.h"

#include "logging/Logging.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <ios>
#include <thread>

namespace {

// The real sender of the message being handled on this thread.
thread_local int tCurrentSender = -1;

}  // namespace

struct QuaylinkClient::DeliveryState {
    bool running = false;  // a handler runs; guarded by the client's mutex_
    std::condition_variable handlerDone;
    std::thread thread;
};

QuaylinkClient::QuaylinkClient(int moduleId, bool, bool)
    : moduleId_(moduleId), mailbox_(std::make_shared<Quaylink::Mailbox>()), delivery_(std::make_unique<DeliveryState>())
{
    joined_ = Quaylink::Router::GetInstance().Join(moduleId_, mailbox_);
    if (!joined_) {
        LOG_ERROR("[Quaylink] module id 0x" << std::hex << moduleId_ << std::dec
                                            << " already has a client (or the bus is shutting down); this one is left out");
        mailbox_->Close();
        return;
    }
    delivery_->thread = std::thread([this] { DeliveryLoop(); });
}

QuaylinkClient::~QuaylinkClient()
{
    Quaylink::Router& router = Quaylink::Router::GetInstance();
    router.Leave(moduleId_, mailbox_.get());
    UnRegisterMessageCallbackAll();
    router.MessagesDone(mailbox_->Close());
    if (delivery_->thread.joinable()) {
        delivery_->thread.join();
    }
}

bool QuaylinkClient::PostQuaylink(const TagQuaylinkItem& item)
{
    if (!joined_) {
        LOG_WARN("[Quaylink] post refused: client 0x" << std::hex << moduleId_ << std::dec << " is not on the bus");
        return false;
    }
    return Quaylink::Router::GetInstance().Post(moduleId_, item);
}

bool QuaylinkClient::SendQuaylink(const TagQuaylinkItem& item, int replyId, TagQuaylinkItemRecv& reply,
                                  unsigned timeoutMs)
{
    if (!joined_) {
        LOG_WARN("[Quaylink] request refused: client 0x" << std::hex << moduleId_ << std::dec << " is not on the bus");
        return false;
    }
    return Quaylink::Router::GetInstance().Request(moduleId_, item, replyId, reply, timeoutMs);
}

bool QuaylinkClient::UnRegisterMessageCallbackAll()
{
    std::unique_lock<std::mutex> lock(mutex_);
    handlers_.clear();
    fallback_.reset();
    if (std::this_thread::get_id() != delivery_->thread.get_id()) {
        delivery_->handlerDone.wait(lock, [this] { return !delivery_->running; });
    }
    return true;
}

int QuaylinkClient::CurrentSender()
{
    return tCurrentSender;
}

void QuaylinkClient::DeliveryLoop()
{
    Quaylink::Router& router = Quaylink::Router::GetInstance();
    std::deque<Quaylink::Envelope> batch;
    while (mailbox_->Take(batch)) {
        for (; !batch.empty(); batch.pop_front()) {
            Deliver(batch.front().item, batch.front().sender);
            router.MessagesDone(1);
        }
    }
}

void QuaylinkClient::Deliver(TagQuaylinkItem& item, int sender)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = handlers_.find(item.msgId);
        handler = it != handlers_.end() ? it->second : fallback_;
        if (!handler) {
            LOG_DEBUG("[Quaylink] no handler for msg 0x" << std::hex << item.msgId << " on client 0x" << moduleId_
                                                         << std::dec << "; dropped");
            return;
        }
        delivery_->running = true;
    }
    tCurrentSender = sender;
    try {
        (*handler)(item);
    } catch (const std::exception& e) {
        LOG_ERROR("[Quaylink] handler of msg 0x" << std::hex << item.msgId << " on client 0x" << moduleId_ << std::dec
                                                 << " threw: " << e.what());
    } catch (...) {
        LOG_ERROR("[Quaylink] handler of msg 0x" << std::hex << item.msgId << " on client 0x" << moduleId_ << std::dec
                                                 << " threw");
    }
    tCurrentSender = -1;
    handler.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    delivery_->running = false;
    delivery_->handlerDone.notify_all();
}
