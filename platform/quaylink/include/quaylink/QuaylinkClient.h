// A client of the host's message bus under one module id. Messages posted to
// that id are delivered, in the order they were posted, on the client's own
// delivery thread, to the handler registered for the message id; a message
// without a handler is dropped. A handler gets the record as posted, its data
// pointing at the bus's copy (valid until the handler returns; null when the
// post had no data pointer). Every operation may be called from any
// thread, handlers included (a handler may post, register, or block on
// SendQuaylink). One process-wide router connects the clients of all
// libraries loaded in the process.
#pragma once

#include "quaylink/TagQuaylinkItem.h"
#include "quaylink/TagQuaylinkItemRecv.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Quaylink {
class Mailbox;
namespace Test {
class FakePeer;
}
}  // namespace Quaylink

class __attribute__((visibility("default"))) QuaylinkClient {
public:
    using MessageCallback = std::function<void(TagQuaylinkItem&)>;

    // Joins the bus under moduleId. The two flags are accepted for the host's
    // signature and change nothing. A second live client with the same id is
    // not joined: it is logged, and its posts are refused.
    QuaylinkClient(int moduleId, bool, bool);
    // Unregisters every handler (waiting for a running one), leaves the bus
    // and stops the delivery thread. Never destroy a client from its own
    // handler.
    virtual ~QuaylinkClient();
    QuaylinkClient(const QuaylinkClient&) = delete;
    QuaylinkClient& operator=(const QuaylinkClient&) = delete;

    // Copies the record and exactly dataLen bytes of its payload (the
    // receiver also finds a NUL after them) and returns at once. False, with
    // a log line, for a negative dataLen, dataLen > 0 without data, a
    // payload above the bound LUMERA_BUS_MAX_POST_BYTES (64 MiB unless set),
    // an unknown destination, a destination whose mailbox holds
    // LUMERA_BUS_MAX_QUEUED messages not yet taken (100000 unless set), or a
    // bus shutting down.
    bool PostQuaylink(const TagQuaylinkItem& item);

    // Posts the request and waits up to timeoutMs for the message replyId
    // from the request's destination; that message goes into reply and is not
    // delivered to a handler. False on a refused post or a time-out (reply
    // untouched); a reply coming after the time-out is an ordinary message.
    bool SendQuaylink(const TagQuaylinkItem& item, int replyId, TagQuaylinkItemRecv& reply, unsigned timeoutMs);

    // Calls (obj->*fn)(message) for every message msgId; replaces an earlier
    // handler of that id. obj must outlive the registration.
    template <typename T>
    void RegisterMessageCallback(int msgId, T* obj, void (T::*fn)(TagQuaylinkItem&))
    {
        auto handler = std::make_shared<const MessageCallback>([obj, fn](TagQuaylinkItem& item) { (obj->*fn)(item); });
        std::lock_guard<std::mutex> lock(mutex_);
        handlers_[msgId] = std::move(handler);
    }

    // Removes every handler. Returns after a handler already running on this
    // client has returned, unless called from that handler; no handler of
    // this client runs afterwards until one is registered again. Always true.
    bool UnRegisterMessageCallbackAll();

    // The real sender (the posting client's module id, stamped by the bus) of
    // the message being handled on the calling thread; -1 outside a handler.
    static int CurrentSender();

    int ModuleId() const { return moduleId_; }

private:
    friend class Quaylink::Test::FakePeer;

    void DeliveryLoop();
    void Deliver(TagQuaylinkItem& item, int sender);

    using Handler = std::shared_ptr<const MessageCallback>;

    const int moduleId_;
    bool joined_ = false;
    std::shared_ptr<Quaylink::Mailbox> mailbox_;

    // Guards the handler map, the catch-all and the running flag; never held
    // while a handler runs. A handler is shared so that replacing it while it
    // runs is safe.
    std::mutex mutex_;
    std::map<int, Handler> handlers_;
    Handler fallback_;  // the test kit's catch-all
    struct DeliveryState;
    std::unique_ptr<DeliveryState> delivery_;
};
