// Answers the calendar UI's three queries and tells it when events change:
//   brief   0x1450006 {"startDate","endDate"} -> 0x1450007 [day starts with events]
//   detail  0x1450008 [day starts]            -> 0x1450009 [{"date","events"}...]
//   keyword 0x145000E {"keyWorld","startDate","endDate"}
//                                             -> 0x145000F {"endDate","events","startDate"}
//   any change of the Events table            -> 0x1450005 (no data)
// Replies go to the UI (0x1450000) as compact JSON without a NUL. A request
// that cannot be answered is logged and gets no reply: not JSON, wrong
// types, or beyond the bound (a reversed range, one longer than 400 days,
// more than 400 detail days, a time within a day of the 64-bit limits),
// which is refused before any database work. Days are the 86400000 ms that follow the day
// start the UI gives; no daylight-saving adjustment.
//
// A singleton whose only state is its subscription. The queries run on the bus's receive thread; each
// facade read takes the facade's lock for its own duration only, so a reply
// is not one snapshot. The change callback runs on the writing thread and
// only posts.
#pragma once

#include "storage/Row.h"
#include "storage/RowSet.h"
#include "storage/StorageTypes.h"
#include "tandrakit/JsonNode.h"
#include "uiquery/Attendee.h"
#include "uiquery/EventInstance.h"
#include "uiquery/Reminder.h"
#include "win/WinTypes.h"

#include <any>
#include <mutex>
#include <string>
#include <vector>

namespace Lumera {

class CalendarUIHelper {
public:
    static CalendarUIHelper& GetInstance();

    CalendarUIHelper(const CalendarUIHelper&) = delete;
    CalendarUIHelper& operator=(const CalendarUIHelper&) = delete;

    // Subscribes to changes of the Events table unless an earlier Init did;
    // always true (a failed subscription is logged).
    bool Init();
    void SubscribeDbChange();
    // Posts the events-changed notice; the data is not read.
    void CallBackOnEventTableChange(std::any data, NOTIFY_TYPE type);

    // The three queries: the reply is posted, nothing is returned.
    void GetBriefCalendarInfo(const std::string& request);
    void GetDetailCalendarInfo(const std::string& request);
    void SearchEventByKeyWord(const std::string& request);
    // Posts 0x145000D with this year's working and free days when the
    // holiday query succeeded and either force is set or it refreshed the
    // stored data; otherwise sends nothing. The brief query's handler runs
    // it after each brief query.
    void SendWorkFreeDay(bool force);

    // The replies the queries post, built without the bus; false (logged)
    // when the request gets no reply.
    bool BuildBriefReply(const std::string& request, std::string& reply);
    bool BuildDetailReply(const std::string& request, std::string& reply);
    bool BuildKeywordReply(const std::string& request, std::string& reply);

    // The shown instances that share an instant with [start, end] (both ends
    // included); false when the facade query failed.
    bool GetInstancesByTimeAndSettings(const __int64 start, const __int64 end, RowSet<std::any>& rows);
    // The rows that ShouldBeExcluded keeps, in order (the rows themselves
    // when it keeps them all).
    RowSet<std::any> ExcludeInstances(RowSet<std::any> rows);
    // True for a row of a hidden calendar ("visible" 0), and, while
    // "ShowAllEvents" is 1, for a row whose "conflictTag" is not 2.
    bool ShouldBeExcluded(const Row<std::any>& row);
    // Whether some row shares an instant with [from, to], both ends included.
    bool HasEventsBetweenGivenTime(const __int64 from, const __int64 to, const RowSet<std::any>& rows);
    // The day object: "date" (only when dayStart > 0) and "events", the laid
    // out instances or "" when there are none. Always true.
    bool GenerateEventsJson(const RowSet<std::any>& rows, const __int64 dayStart, JsonNode& out);
    // One instance per row with its attendees and reminders, laid out for
    // the day; a row whose attendees or reminders cannot be read is left out.
    std::vector<EventInstance> GetEventInstances(const RowSet<std::any>& rows, const __int64 dayStart);
    // Appended in row order; false when the facade query failed.
    bool GetAttendees(__int64 eventId, std::vector<Attendee>& attendees);
    bool GetReminders(__int64 eventId, std::vector<Reminder>& reminders);

private:
    CalendarUIHelper() = default;
    ~CalendarUIHelper() = default;

    bool ShouldBeExcluded(const Row<std::any>& row, bool importantOnly);
    // Posts a reply to the UI (0x1450000, reply id 0).
    void PostToUi(int msgId, const std::string& reply);
    // "ShowAllEvents" holds 1: only important events are shown.
    bool ImportantOnly() const;

    std::mutex subscribeMutex_;
    bool subscribed_ = false;
};

}  // namespace Lumera
