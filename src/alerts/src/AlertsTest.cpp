/*
 * Maps a text command to a canned action that drives AlertsMgr directly or posts a sample query to
 * the service over IPC. The alerts are built from fixed samples, not read from the database. Ids
 * link the commands: removeOne aims at event 2 and update at alert 1, which are the ids that
 * sendTwoAlerts and sendThreeAlerts give to their first two samples.
 */
#include "alerts/AlertsTest.h"

#include "alerts/Alert.h"
#include "alerts/AlertsMgr.h"
#include "logging/Logging.h"
#include "messaging/IPCHandler.h"
#include "messaging/MessageIds.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Lumera {

namespace {

constexpr const char* kSiteOne = "https://www.example.com";
constexpr const char* kSiteTwo = "https://www.example.org";
constexpr __int64 kSummer2022 = 1657871971000;  // 2022-07-15 07:59:31 UTC
constexpr __int64 kSpring2016 = 1457871971000;  // 2016-03-13 12:26:11 UTC
constexpr __int64 kSpring2019 = 1557871971000;  // 2019-05-14 22:12:51 UTC

// Filled by position in the braces below, so reordering or inserting a field changes every sample.
struct Sample {
    __int64 id;
    __int64 time;
    __int64 importance;
    std::string title;
    std::string content;
    const char* link;
    bool conflictTag;
};

// One id serves as alert and event id, and one time as begin and alarm time, so a sample is due
// exactly when it begins. InitActions runs last, after the sample's fields are in place.
Alert MakeAlert(const Sample& sample)
{
    Alert alert;
    alert.id = sample.id;
    alert.eventId = sample.id;
    alert.begin = sample.time;
    alert.alarmTime = sample.time;
    alert.importance = sample.importance;
    alert.title = sample.title;
    alert.content = sample.content;
    alert.meetingLink = sample.link;
    alert.conflictTag = sample.conflictTag;
    alert.InitActions();
    return alert;
}

// The title is 53 digits plus "eventId", 60 characters without a space.
Sample SampleA()
{
    return {1, kSummer2022, 2, std::string(53, '1') + "eventId",
            "19:00 - 20:00 19:00 - 20:00 19:00 - 20:00 19:00 - 20:00", kSiteOne, true};
}

Sample SampleB()
{
    return {2, kSpring2016, 0, std::string(15, '2') + " eventId " + std::string(53, '2'), "10:00-11:00", kSiteTwo,
            false};
}

// Keeps id 2, so RemoveOneAlert matches this variant as well as SampleB.
Sample SampleB2()
{
    Sample sample = SampleB();
    sample.title += " two";
    return sample;
}

// The sample without a meeting link.
Sample SampleC()
{
    return {3,     kSpring2016, 0, std::string(15, '3') + " eventId " + std::string(53, '3'),
            "10:00-11:00 " + std::string(30, '3'), "", false};
}

// Posts a sample query to the service itself, its text's NUL counted.
void PostToSelf(int msgId, const nlohmann::json& query)
{
    // The NUL that std::string keeps after its text makes size() + 1 readable: the detail query
    // dumps to 43 characters, so 44 bytes are posted.
    std::string text = query.dump();
    IPCHandler::GetInstance()->SendIPCMsg(MessageIds::kModuleService, msgId, 0, static_cast<int>(text.size() + 1),
                                          text.data());
}

}  // namespace

AlertsTest& AlertsTest::GetInstance()
{
    static AlertsTest instance;
    return instance;
}

void AlertsTest::HandleTestMsg(std::string msg)
{
    // The command comes from the bus: its size here, the text only when debugging.
    LOG_WARN("[CalendarService] HandleTestMsg, msg:" << msg.size() << " bytes of test command");
    LOG_DEBUG("[CalendarService] HandleTestMsg, msg:" << msg);
    using Command = void (AlertsTest::*)();
    static const std::pair<const char*, Command> kCommands[] = {
        {"sendOneAlert", &AlertsTest::SendOneAlert},
        {"sendTwoAlerts", &AlertsTest::SendTwoAlerts},
        {"sendThreeAlerts", &AlertsTest::SendThreeAlerts},
        {"removeOne", &AlertsTest::RemoveOneAlert},
        {"removeAll", &AlertsTest::RemoveAllAlerts},
        {"update", &AlertsTest::UpdateAlert},
        {"sendMany", &AlertsTest::SendManyAlerts},
        {"getBriefInfo", &AlertsTest::SendBriefInfoRequest},
        {"getDetailInfo", &AlertsTest::SendDetailInfoRequest},
    };
    for (const auto& [word, command] : kCommands) {
        // Compares the whole text, case included; a word not in the table does nothing.
        if (msg == word) {
            (this->*command)();
            return;
        }
    }
}

void AlertsTest::SendOneAlert()
{
    AlertsMgr::GetInstance().SendAlertsToGlintboard({MakeAlert(SampleA())});
}

void AlertsTest::SendTwoAlerts()
{
    AlertsMgr::GetInstance().SendAlertsToGlintboard({MakeAlert(SampleA()), MakeAlert(SampleB2())});
}

void AlertsTest::SendThreeAlerts()
{
    AlertsMgr::GetInstance().SendAlertsToGlintboard({MakeAlert(SampleA()), MakeAlert(SampleB()), MakeAlert(SampleC())});
}

// SendRemoveAlert takes an event id, which MakeAlert sets equal to the sample's id.
void AlertsTest::RemoveOneAlert()
{
    AlertsMgr::GetInstance().SendRemoveAlert(2);
}

void AlertsTest::RemoveAllAlerts()
{
    AlertsMgr::GetInstance().CleanUpAlerts();
}

// Reuses SampleA's id with another time, title and content, lower importance, no link and no
// conflict tag.
void AlertsTest::UpdateAlert()
{
    Alert alert = MakeAlert({1, kSpring2019, 0, "this is for update", "19:00 - 20:00 update", "", false});
    AlertsMgr::GetInstance().SendUpdateAlert(alert);
}

// Ids run from 0 to 9, importance cycles through 0, 1 and 2, and even ids carry the conflict tag:
// alert 4 gets importance 1 and the tag. Ids 1 to 3 coincide with those of the fixed samples.
void AlertsTest::SendManyAlerts()
{
    std::vector<Alert> alerts;
    for (int i = 0; i < 10; ++i) {
        alerts.push_back(
            MakeAlert({i, kSummer2022, i % 3, std::to_string(i), std::to_string(i), kSiteOne, i % 2 == 0}));
    }
    AlertsMgr::GetInstance().SendAlertsToGlintboard(alerts);
}

// The brief query is an object with two millisecond bounds, here 80 days apart.
void AlertsTest::SendBriefInfoRequest()
{
    // The local midnights of 2022-06-01 and 2022-08-20 at UTC+8.
    PostToSelf(MessageIds::kMsgBriefQuery, {{"startDate", 1654012800000}, {"endDate", 1660924800000}});
}

// The detail query is a bare array of day starts, and dump keeps their order.
void AlertsTest::SendDetailInfoRequest()
{
    // 2022-07-25, 2022-07-28 and 2022-05-01 at UTC+8, deliberately unsorted.
    PostToSelf(MessageIds::kMsgDetailQuery, nlohmann::json::array({1658678400000, 1658937600000, 1651334400000}));
}

}  // namespace Lumera
