// Shared pieces of the alert tests: hermetic surroundings with a fixed
// clock and fixed button texts, and rows written straight through the
// shared storage engine as the calendar facade would write them.
#pragma once

#include "CalendarTestSupport.h"
#include "alerts/AlertDbDelegate.h"
#include "calendardata/CalendarDbConstants.h"
#include "common/CalendarServiceUtils.h"
#include "logging/CapturingAppender.h"
#include "messaging/MessageIds.h"
#include "quaylink/QuaylinkTestKit.h"
#include "storage/DataManagerFactory.h"
#include "tandrakit/UIStringLocale.h"
#include "testsupport/LocalTime.h"
#include "testsupport/TestEnvironment.h"
#include "win/WinTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace Lumera::Test {

namespace Db = CalendarDb;

// A clock that moves only when the test says so.
class FixedClock {
public:
    explicit FixedClock(__int64 now) : now_(now)
    {
        CalendarServiceUtils::SetClock([this] { return now_.load(); });
    }
    ~FixedClock() { CalendarServiceUtils::SetClock(nullptr); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

    __int64 Now() const { return now_.load(); }
    void Set(__int64 now) { now_ = now; }
    void Advance(__int64 ms) { now_ += ms; }

private:
    std::atomic<__int64> now_;
};

struct EventRow {
    __int64 id = 1;
    std::string title = "Design review";
    std::string link;
    std::string location = "Room 1";
    __int64 conflictTag = 0;

    static EventRow WithId(__int64 id)
    {
        EventRow row;
        row.id = id;
        return row;
    }
};

// The host's notification centre on the bus: the service's messages to it,
// parsed, in arrival order.
class GlintboardPeer {
public:
    GlintboardPeer() : peer_(MessageIds::kModuleNotificationCentre) {}

    // Every message so far, once the bus is idle.
    std::vector<nlohmann::json> Messages()
    {
        EXPECT_TRUE(Quaylink::Test::WaitIdle());
        std::vector<nlohmann::json> messages;
        for (const auto& message : peer_.ReceivedOf(MessageIds::kMsgToGlintboard)) {
            // The text travels with its NUL.
            EXPECT_TRUE(!message.payload.empty() && message.payload.back() == '\0');
            messages.push_back(nlohmann::json::parse(message.payload.c_str()));
        }
        return messages;
    }
    // The "bzType" of every message so far.
    std::vector<std::string> Kinds()
    {
        std::vector<std::string> kinds;
        for (const auto& message : Messages()) {
            kinds.push_back(message.value("bzType", ""));
        }
        return kinds;
    }
    void Clear()
    {
        EXPECT_TRUE(Quaylink::Test::WaitIdle());
        peer_.Clear();
    }
    Quaylink::Test::FakePeer& Peer() { return peer_; }

private:
    Quaylink::Test::FakePeer peer_;
};

// Test surroundings: temporary folders, a time zone, a fixed clock at
// 2026-03-02 09:00 local time, known button texts, captured log lines.
class AlertsFixture : public ::testing::Test {
protected:
    explicit AlertsFixture(const std::string& timeZone = "Asia/Shanghai")
        : env_(timeZone), clock_(LocalMillis(2026, 3, 2, 9, 0)), log_(Logging::CapturingAppender::Install())
    {
        UIEx::UIStringLocale::SetOverrideForTesting(L"IDS_CORVEL_CALENDAR_JOIN_MEETING", L"Join");
        UIEx::UIStringLocale::SetOverrideForTesting(L"IDS_CORVEL_CALENDAR_DELAY_REMIND", L"Later");
        UIEx::UIStringLocale::SetOverrideForTesting(L"IDS_CALENDAR", L"Calendar");
        UIEx::UIStringLocale::SetOverrideForTesting(L"IDS_CORVEL_CALENDAR", L"Corvel Calendar");
    }
    ~AlertsFixture() override { UIEx::UIStringLocale::ClearOverridesForTesting(); }

    std::shared_ptr<DataManagerBase> Engine()
    {
        auto engine = DataManagerFactory::GetInstance().Create(Db::kConfigFile);
        engine->Initialize();
        return engine;
    }

    void AddEvent(const EventRow& event)
    {
        Row<std::any> row;
        row.Set(Db::kId, event.id);
        row.Set(Db::kTitle, event.title);
        if (!event.link.empty()) {
            row.Set(Db::kMeetingLink, event.link);
        }
        row.Set(Db::kEventLocation, event.location);
        row.Set(Db::kConflictTag, event.conflictTag);
        ASSERT_TRUE(Engine()->Insert(Db::kEventsTable, row));
    }

    // A CalendarAlerts row as the facade writes it; returns its id.
    __int64 AddAlert(__int64 eventId, __int64 alarmTime, __int64 begin, __int64 end, __int64 state = 0)
    {
        Row<std::any> row;
        row.Set(Db::kEventId, eventId);
        row.Set(Db::kReceivedTime, 0);
        row.Set(Db::kNotifyTime, 0);
        row.Set(Db::kState, state);
        row.Set(Db::kMinutes, (begin - alarmTime) / Db::kMillisPerMinute);
        row.Set(Db::kBegin, begin);
        row.Set(Db::kEnd, end);
        row.Set(Db::kAlarmTime, alarmTime);
        row.Set(Db::kCreationTime, clock_.Now());
        row.Set(Db::kCreateReason, 0);
        EXPECT_TRUE(Engine()->Insert(Db::kAlertsTable, row));
        return Cell(Db::kId, "id = (select max(id) from CalendarAlerts)");
    }

    __int64 StateOf(__int64 alertId) { return Cell(Db::kState, "id = " + std::to_string(alertId)); }

    // One integer of the CalendarAlerts row matching condition, -1 when
    // none. Read through the engine, which serialises it with the service's
    // own writes on other threads.
    __int64 Cell(const char* column, const std::string& condition)
    {
        Row<std::any> row;
        __int64 value = -1;
        if (Engine()->Query(Db::kAlertsTable, column, condition, row) == QUERY_OK) {
            row.GetValue(column, value);
        }
        return value;
    }

    // A second connection: only for tests in which no service thread writes.
    DbReader Reader() { return DbReader(env_); }

    TestEnvironment env_;
    FixedClock clock_;
    log4cplus::helpers::SharedObjectPtr<Logging::CapturingAppender> log_;
};

// The same surroundings with the timer driven by hand and the notification
// centre on the bus.
class TimedAlertsFixture : public AlertsFixture {
protected:
    // Moves the service's clock and the timer's together; the ticks due run
    // on this thread. Returns the number of ticks.
    int Advance(__int64 ms)
    {
        clock_.Advance(ms);
        return timer_.Advance(std::chrono::milliseconds(ms));
    }
    bool WorkerIdle() { return AlertDbDelegate::GetInstance().RefreshWorker().WaitIdle(); }

    Win::TimerTestMode timer_;
    GlintboardPeer glintboard_;
};

}  // namespace Lumera::Test
