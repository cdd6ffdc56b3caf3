// The incoming side of the service's message endpoint: the table of routes
// (message id, accepted peers, handler) and the nineteen handlers. They call
// into every part of the service, so they live here, above all of them; the
// endpoint below (IPCHandler) only sends, reads payloads and checks senders.
//
// Each handler runs on the endpoint's bus delivery thread, one at a time, and
// only after its route's sender check has passed.
//
// One process-wide object (GetInstance); not copyable or movable.
#pragma once

#include <quaylink/QuaylinkClient.h>

#include <mutex>

namespace Lumera {

class IpcRoutes {
public:
    static IpcRoutes& GetInstance();

    IpcRoutes(const IpcRoutes&) = delete;
    IpcRoutes& operator=(const IpcRoutes&) = delete;

    // Registers the routes (InitIpcClient) unless they are registered
    // already; after UnInit it registers them again. Always true.
    bool Init();
    // Unregisters every route, waiting for a handler running on another
    // thread; the endpoint can still send afterwards.
    void UnInit();

private:
    IpcRoutes() = default;
    ~IpcRoutes() = default;

    // Registers the routes in their fixed order, then announces the service
    // status to the user interface (so a UI that reacts can query at once).
    void InitIpcClient();

    template <void (IpcRoutes::*Handler)(TagQuaylinkItem&), unsigned Peers>
    void AddRoute(int msgId);
    template <void (IpcRoutes::*Handler)(TagQuaylinkItem&), unsigned Peers>
    void Guarded(TagQuaylinkItem& item);

    // The nineteen handlers, in the order of the route table.
    void OnAlertsTest(TagQuaylinkItem& item);                 // 0x1440008
    void OnRecvAccountLoginNotify(TagQuaylinkItem& item);     // 0xC0002
    void OnIgnoredMessage(TagQuaylinkItem& item);             // 0x1440001
    void OnNotificationResponse(TagQuaylinkItem& item);       // 0x12D000C
    void OnRecvCloudSyncSwitchQuery(TagQuaylinkItem& item);   // 0x1440003
    void OnRecvSetCloudSyncSwitch(TagQuaylinkItem& item);     // 0x1440005
    void OnCloudSyncRequest(TagQuaylinkItem& item);           // 0x1440002
    void OnRecvOpenCloudSyncSwitch(TagQuaylinkItem& item);    // 0xAB000E
    void OnRecvCloseCloudSyncSwitch(TagQuaylinkItem& item);   // 0xAB000F
    void OnRecvReserveDataNotify(TagQuaylinkItem& item);      // 0xAB0010
    void OnRecvClearDataNotify(TagQuaylinkItem& item);        // 0xAB0011
    void OnGetBriefCalendarInfo(TagQuaylinkItem& item);       // 0x1450006
    void OnSearchEventByKeyWord(TagQuaylinkItem& item);       // 0x145000E
    void OnGetDetailCalendarInfo(TagQuaylinkItem& item);      // 0x1450008
    void OnChangeSetting(TagQuaylinkItem& item);              // 0x1450010
    void OnGetSettingContent(TagQuaylinkItem& item);          // 0x1450011
    void OnRecvSyncOperCode(TagQuaylinkItem& item);           // 0xAB001F
    void OnRecvDataOperCode(TagQuaylinkItem& item);           // 0xAB001E
    void OnRecvServiceStatusRequest(TagQuaylinkItem& item);   // 0x145000A

    std::mutex mutex_;  // one Init or UnInit at a time
    bool registered_ = false;
};

}  // namespace Lumera
