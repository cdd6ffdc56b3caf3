// Every module id and message id the service exchanges over the host's
// message bus, named once. Plain constants; usable from any thread.
#pragma once

namespace Lumera::MessageIds {

// ---- Modules ----
inline constexpr int kModuleService = 0x1440000;             // this service
inline constexpr int kModuleCalendarUi = 0x1450000;          // the calendar user interface
inline constexpr int kModuleNotificationCentre = 0x12D0000;  // the host's notification centre
inline constexpr int kModuleAccount = 0x80000;               // the host's account module
inline constexpr int kModuleHostDefault = 0xAB0000;          // the host stand-in (default host module)

// ---- Received by the service ----
inline constexpr int kMsgIgnored = 0x1440001;             // no payload read; ignored
inline constexpr int kMsgCloudSyncRequest = 0x1440002;    // sync type as decimal text
inline constexpr int kMsgCloudSyncSwitchQuery = 0x1440003; // answered with kMsgCloudSyncSwitch
inline constexpr int kMsgSetCloudSyncSwitch = 0x1440005;  // "1" or "0"
inline constexpr int kMsgAlertsTest = 0x1440008;          // test command text
inline constexpr int kMsgBriefQuery = 0x1450006;          // answered with kMsgBriefReply
inline constexpr int kMsgDetailQuery = 0x1450008;         // answered with kMsgDetailReply
inline constexpr int kMsgServiceStatusRequest = 0x145000A; // answered with kMsgServiceStatus
inline constexpr int kMsgKeywordQuery = 0x145000E;        // answered with kMsgKeywordReply
inline constexpr int kMsgChangeSetting = 0x1450010;       // settings JSON
inline constexpr int kMsgGetSettingContent = 0x1450011;   // answered with kMsgSettingContent
inline constexpr int kMsgNotificationResponse = 0x12D000C; // the notification centre's response JSON
inline constexpr int kMsgAccountLoginNotify = 0xC0002;    // 32-bit integers, the second is the status
inline constexpr int kMsgOpenCloudSyncSwitch = 0xAB000E;  // application name, counted bytes
inline constexpr int kMsgCloseCloudSyncSwitch = 0xAB000F; // application name, counted bytes
inline constexpr int kMsgReserveDataNotify = 0xAB0010;    // application name, counted bytes
inline constexpr int kMsgClearDataNotify = 0xAB0011;      // application name, counted bytes
inline constexpr int kMsgDataOperCode = 0xAB001E;         // {"calendar": code text}
inline constexpr int kMsgSyncOperCode = 0xAB001F;         // {"calendar": code text}

// ---- Sent by the service ----
inline constexpr int kMsgCloudSyncSwitch = 0x1440004;     // to the UI: "1" or "0" with NUL
inline constexpr int kMsgSyncEventEnd = 0x1440006;        // to the UI: result code as decimal text with NUL
inline constexpr int kMsgEventsChanged = 0x1450005;       // to the UI, no payload: query again
inline constexpr int kMsgBriefReply = 0x1450007;          // to the UI, JSON without NUL
inline constexpr int kMsgDetailReply = 0x1450009;         // to the UI, JSON without NUL
inline constexpr int kMsgServiceStatus = 0x145000B;       // to the UI, no payload: the service is up
inline constexpr int kMsgWorkFreeDay = 0x145000D;         // to the UI, {"freeday":[..],"workday":[..]} without NUL
inline constexpr int kMsgKeywordReply = 0x145000F;        // to the UI, JSON without NUL
inline constexpr int kMsgSettingContent = 0x1450012;      // to the UI, settings JSON without NUL
inline constexpr int kMsgToGlintboard = 0x12D000B;        // to the notification centre, JSON with NUL

// ---- Blocking requests to the account module and their replies ----
inline constexpr int kMsgAccessTokenRequest = 0x80029;    // 1072-byte request
inline constexpr int kMsgAccessTokenReply = 0x660001;
inline constexpr int kMsgDeviceIdRequest = 0x80005;       // 80-byte request
inline constexpr int kMsgDeviceIdReply = 0xC0005;

// Application names in the host's switch and data notices, compared as exact
// byte strings (a counted trailing NUL matches neither).
inline constexpr const char* kAppNotepad = "notepad";
inline constexpr const char* kAppCalendar = "calendar";

}  // namespace Lumera::MessageIds
