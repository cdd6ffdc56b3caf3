// The calendar-specific facade over the storage engine: every read and write
// of accounts, events, reminders, attendees, instances, alerts, the instance
// window and holiday data that the message endpoint, the UI queries and the
// cloud sync make goes through it.
//
// One process-wide object (GetInstance); its first call opens the engine of
// config/calendarDBconf.xml, registers the facade's own change callbacks and
// expands every recurring event again for the stored instance window.
//
// Threads: any. The writing operations and the instance, reminder and
// attendee queries hold one recursive lock for their whole run (callbacks
// of their writes run inside it); the window operations and the instance
// and alert writers take it too, without logging it, since they share the
// expansion's state. GetTableIDs, GetRowSetByCondition, RegisterTableChange
// and the holiday query and download run without it and rely on the
// engine's own serialisation. A
// guarded write is one transaction of the engine, owned by the calling
// thread until it ends; it reports false when that transaction rolled back.
#pragma once

#include "storage/DataManagerBase.h"
#include "storage/Row.h"
#include "storage/RowSet.h"
#include "storage/StorageTypes.h"
#include "tandrakit/JsonNode.h"
#include "win/WinTypes.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Lumera {

class DataBaseProxy4Cal {
public:
    static DataBaseProxy4Cal& GetInstance();

    DataBaseProxy4Cal(const DataBaseProxy4Cal&) = delete;
    DataBaseProxy4Cal& operator=(const DataBaseProxy4Cal&) = delete;
    DataBaseProxy4Cal(DataBaseProxy4Cal&&) = delete;
    DataBaseProxy4Cal& operator=(DataBaseProxy4Cal&&) = delete;

    // ---- Subscriptions and today's time ----

    // Adds callback to the subscribers of table; false when the schema has
    // no such table. Callbacks run on the writing thread, inside the
    // writer's lock and open transaction.
    bool RegisterTableChange(const std::string& table, const std::function<void(std::any, NOTIFY_TYPE)>& callback);
    // Today's reference time of the expansion. 0: follow the clock (the
    // facade sets the current time before each expansion); any other value
    // pins that time until the next call.
    void SetTodayTime(const __int64 time);

    // ---- Grouped writes ----

    // Runs work under the facade's lock as one transaction that the
    // facade's own guarded writes inside it join (a batch of synced records
    // then costs one commit). work answers whether to commit; committed,
    // when given, runs under the same lock right after the commit, so that
    // state kept beside the tables follows them in step. True when the
    // transaction committed; false when work declined or it rolled back,
    // which undoes every write of work. Inside a transaction this thread
    // already holds, work's writes are left to that transaction's owner.
    bool RunInOneTransaction(const std::function<bool()>& work, const std::function<void()>& committed = {});

    // ---- Inserting (each writes one transaction) ----

    // One CalendarsAccounts row from an account record; accountId = the
    // record's "id" once it parsed. True when the row was written.
    bool InsertCalendarAccountData(const std::string& record, __int64& accountId);
    // The event with its reminders, instances, alert rows and attendees;
    // eventId = the record's "id" once it parsed. False (nothing stored)
    // when the record or its reminders/attendees texts cannot be read, any
    // write fails, or the transaction rolled back.
    bool InsertCalendarEventData(const std::string& record, __int64& eventId);

    // ---- Instance window and re-expansion ----

    // Stores [start, end] as the window row; with updateInstances, widens
    // the in-memory window and, when it grew, expands every recurring event
    // again (the result is then that of the re-expansion).
    bool UpdateOrInsertMeta(const __int64 start, const __int64 end, const bool updateInstances);

    // ---- Updating ----

    // Brings the stored event in line with the record (reminders merged,
    // attendees replaced, instances and pending alerts following changed
    // times, rules or reminders, the Events row rewritten). True only when
    // everything was written and committed; on false the database is as it
    // was.
    bool UpdateCalendarEventData(const std::string& record);

    // ---- Reminder and attendee merge (inside the update's transaction) ----

    // Merges the incoming reminders (ascending minutes) into the stored ones
    // by position; changed = true when a stored row was updated, inserted or
    // deleted (never set to false). False when the stored reminders cannot
    // be read or a write failed.
    bool IsReminderChanged(RowSet<std::any>& reminders, const __int64 eventId, bool& changed);
    // Replaces the event's attendees with those of the record; a record
    // without attendees leaves none. False when "attendeesList" cannot be
    // read or a write failed.
    bool UpdateAttendees(JsonNode& record, const __int64 eventId);

    // ---- Deleting ----

    // Deletes the events with every reminder, instance, alert and attendee
    // row, in one transaction. False (nothing deleted) when a step failed.
    bool DeleteCalendarEventData(const std::vector<__int64>& eventIds);
    // The same for the ids of a delete request document (a JSON array of
    // {"localId": "<decimal id>"}), all in one transaction.
    bool DeleteCalendarEventData(const std::string& document);
    // Appends the "localId" texts of the document that hold a whole non-zero
    // 64-bit id; false when the document is no JSON array.
    bool ParseDeleteData(const std::string& document, std::vector<std::string>& ids);
    // Empties the accounts, extended properties, events and the four tables
    // that hang on events, in one transaction; the window and holiday data
    // stay. False (nothing emptied) when a step failed.
    bool DeleteAllCalendarData();
    // Replaces ids with the distinct ids of table; false when it has none or
    // the select failed (ids then untouched).
    bool GetTableIDs(std::string table, std::vector<__int64>& ids);

    // ---- Queries (rows are appended, never cleared) ----

    // Stores [start, end] as the window (re-expanding when it grew), then
    // appends every instance that shares an instant with the closed range,
    // with its event's and calendar's display columns. True when the select
    // ran.
    bool QueryInstancesFromStartToEnd(const __int64 start, const __int64 end, RowSet<std::any>& rows);
    // The same range, restricted to events whose title contains keyWord
    // (taken literally except for LIKE's % and _); rows carry the instance
    // columns, the event's title and conflictTag and the calendar's visible.
    bool QueryInstancesByKeyWord(const std::string& keyWord, const __int64 start, const __int64 end,
                                 RowSet<std::any>& rows);
    bool QueryRemindersByEventID(const __int64 eventId, RowSet<std::any>& rows);
    bool QueryAttendeesByEventID(const __int64 eventId, RowSet<std::any>& rows);
    // Every row of table matching condition (a trusted SQL condition written
    // by the service itself, never outside text; empty: all rows).
    bool GetRowSetByCondition(const std::string& table, const std::string& condition, RowSet<std::any>& rows);

    // ---- Holiday data ----

    // The year's work days and free days (appended), downloading the
    // document first when none is stored or the stored one is due (from
    // 1 June on); updated = true only when new data was downloaded and
    // stored in this call (never set to false). False when the renewal or
    // the lists failed; the lists of the stored row are still appended.
    // The year does not change what is read or downloaded.
    bool QueryHolidayInfo(const __int64 year, std::vector<__int64>& workDays, std::vector<__int64>& freeDays,
                          bool& updated);
    // The newest stored holiday row, appended to rows; true when the select
    // ran (also with no row).
    bool QueryHolidayInfo(RowSet<std::any>& rows, const __int64 year);
    // Downloads (two attempts, without the facade lock) and stores the
    // document, then reads the stored row again into rows. False, rows
    // untouched, when the download or the store failed.
    bool UpdateHolidayInfo(RowSet<std::any>& rows, const __int64 year);
    // Stores a holiday document; true when the row was written.
    bool InsertHolidayInfo(const std::string& document);

private:
    // ---- Internal steps of the operations above ----

    // Inserts every instance row and its alert rows (inside the caller's
    // transaction); false when any of them failed.
    bool InsertInstancesAndAlerts(RowSet<std::any>& instances, bool orReplace);
    // The alert rows of one instance: one per alerting reminder of its
    // event that the instance has no alert row for yet. orReplace writes
    // "insert or replace". False when the instance or the reminders cannot
    // be read or an alert row could not be written.
    bool InsertAlertsOnInstancesInsert(Row<std::any>& instance, bool orReplace);
    // One alert row for one reminder; false for a reminder of another method
    // than 1 and for a failed write.
    bool InsertAlerts(Row<std::any>& reminder, const __int64 eventId, __int64 begin, __int64 end, bool orReplace);
    // The reminders of eventId that make alerts (Events.hasAlarm = 1),
    // appended to reminders; true when the select ran.
    bool GetHasAlarmRminderForInstances(RowSet<std::any>& reminders, const __int64 eventId);
    // The stored window row (maxInstance, minInstance); true when exactly
    // one row was read.
    bool GetMaxAndMinFormDB(Row<std::any>& row);
    // Start-up: widens the window with the stored row and expands every
    // recurring event again; nothing when no row is stored.
    void UpdateInstanceOnMetaData();
    // Expands every recurring event again, in one transaction (when that
    // rolls back, again with one transaction per event, so that a failing
    // event keeps its old instances and the others get their new ones);
    // false only when the recurring events cannot be selected.
    bool UpdateInsatanceWhenMetaRangeChange();
    // Replaces the instances of one event with a fresh expansion of event
    // (a full Events row) and adds their alert rows (plainInsertAlerts:
    // plain inserts, else insert-or-replace). Alert rows an instance already
    // has are kept as they are. False when the id is missing or a write
    // failed.
    bool UpdateInsatanceOnRcEventRow(Row<std::any>& event, bool plainInsertAlerts);
    // Inserts one instance row and its alert rows.
    bool InsertInstanceAndUpdateAlerts(Row<std::any>& instance, bool plainInsertAlerts);
    struct EventAlertSources;
    // The same with the alert sources of the instance's event, read once for
    // all its instances (loaded here on first need).
    bool InsertInstanceAndUpdateAlerts(Row<std::any>& instance, bool plainInsertAlerts, EventAlertSources& sources);
    // One stored instance row of a recurring event.
    struct StoredInstance {
        __int64 id = 0;
        __int64 begin = 0;
        __int64 end = 0;
    };
    // Brings the instances of one recurring event to a fresh expansion for
    // the current window, writing only the rows that differ. stored holds
    // its rows outside [coreMin, coreMax] (begin > coreMax or end <
    // coreMin); rows inside are the same in both, as the window they were
    // written for covers that span (hasCore false: stored holds every row).
    // presetAlerts, when given, holds the alert sources of the recurring
    // events for instances outside [coreMin, coreMax]; an event absent from
    // it has no alerting reminder. False when the id is missing or a write
    // failed.
    bool ReconcileRcEventInstances(Row<std::any>& event, std::vector<StoredInstance> stored, bool hasCore,
                                   __int64 coreMin, __int64 coreMax,
                                   const std::map<__int64, EventAlertSources>* presetAlerts = nullptr);
    // The alert sources of every recurring event with an alerting reminder,
    // its stored reminder alerts read only outside [coreMin, coreMax]: two
    // selects for a whole re-expansion instead of two per event. False when
    // a select failed.
    bool LoadRcAlertSources(__int64 coreMin, __int64 coreMax, std::map<__int64, EventAlertSources>& sources);
    // The rows of recurring events outside [coreMin, coreMax] (every row
    // when hasCore is false), by event id; false when the select failed.
    bool LoadStoredRcInstances(bool hasCore, __int64 coreMin, __int64 coreMax,
                               std::map<__int64, std::vector<StoredInstance>>& stored);
    // The instance window the stored instances were written for, kept in
    // the table "InstanceWindow"; known = false deletes the row.
    void LoadWrittenWindow();
    // True when a recurring event has a row outside [windowMin, windowMax]
    // other than its first occurrence (or when that cannot be told).
    bool HasStrayRcInstances(__int64 windowMin, __int64 windowMax);
    void StoreWrittenWindow(bool known);
    // Single event: deletes its pending alerts, moves its one instance when
    // a time changed, makes the alerts again.
    bool HandleEventUpdate(Row<std::any>& event, __int64 eventId, bool dtstartChanged, bool dtendChanged,
                           bool reminderChanged);
    // Recurring event: deletes its pending alerts and expands it again.
    bool HandleRcEventUpdate(Row<std::any>& event, __int64 eventId);
    // Writes the event's "dtstart" and "dtend" (dtend 0 or absent: dtstart)
    // as "begin"/"end" into its reminder and instance rows.
    void UpdateDtstartOrDtend(Row<std::any>& event, __int64 eventId);
    // Makes the alert rows of every stored instance of the event.
    bool UpdateAlertOnEventUpdate(__int64 eventId);
    // One pair: when incoming row i and stored row j differ (minutes or
    // method), changed = true and row i is written over the stored row.
    bool UpdateReminder(RowSet<std::any>& reminders, const int& i, RowSet<std::any>& stored, const int& j,
                        bool& changed);
    // Writes the cells of incoming row i into the Reminders row with id.
    bool UpdateReminder(RowSet<std::any>& reminders, const int& i, const __int64& id);
    // Inserts incoming row i as a new reminder of eventId (eventId < 0: the
    // row's own "event_id").
    bool InsertIntoReminder(RowSet<std::any>& reminders, const int& i, const __int64& eventId);
    // Deletes the Reminders row whose id is the "id" of stored row j.
    bool DeleteReminderFromRowSet(RowSet<std::any>& stored, const int& j);
    // Reads "method", then "minutes".
    bool GetParamsFromReminder(Row<std::any>& reminder, __int64& method, __int64& minutes);
    // The facade's own change callbacks and their registration.
    void Callback4InstancesOnEvents(std::any data, NOTIFY_TYPE type);
    void CallbackB4AlertsOnInstances(std::any data, NOTIFY_TYPE type);
    void RegisterCB4InstancesOnEvents();
    void RegisterCB4AlertsOnInstances();

    DataBaseProxy4Cal();
    ~DataBaseProxy4Cal();

    // Sets today's time of the expansion before an expansion: the pinned
    // time, else the clock.
    void RefreshTodayTime();
    // What the alert rows of one event's instances are made from: its
    // alerting reminders and the minutes of its stored reminder alerts by
    // instance begin, read once for all the instances of a set.
    struct EventAlertSources {
        __int64 eventId = 0;
        bool loaded = false;
        RowSet<std::any> reminders;
        std::map<__int64, std::set<__int64>> storedMinutes;
        // Room for one alert row's values, reused row after row.
        std::vector<__int64> alertValues;
    };
    // The instance's alert rows; existing rows of the same begin and minutes
    // are kept and not written again. sources is read for the instance's
    // event when it holds another one, and notes the rows written.
    bool InsertAlertsForInstance(Row<std::any>& instance, bool orReplace, EventAlertSources& sources);
    // Reads sources for eventId; false when a select failed.
    bool LoadEventAlertSources(__int64 eventId, EventAlertSources& sources);
    // The stored part of sources (its reminders already set); false when the
    // select failed.
    bool LoadStoredAlertMinutes(EventAlertSources& sources);
    // The alert rows of every instance of the set (insertInstances: after
    // inserting the instance row itself); false when any write failed.
    // sources may come filled for the set's event.
    bool InsertAlertsForInstances(RowSet<std::any>& instances, bool orReplace, bool insertInstances);
    bool InsertAlertsForInstances(RowSet<std::any>& instances, bool orReplace, bool insertInstances,
                                  EventAlertSources& sources);
    // The instance rows and alerts of an event just inserted with
    // reminderRows, without reading its reminders back.
    bool InsertNewEventInstances(__int64 eventId, const Row<std::any>& eventRow, const RowSet<std::any>& reminderRows,
                                 RowSet<std::any>& instances);
    // Keeps maxInstanceSpan_ at least the instance's end - begin.
    void NoteInstanceSpan(const Row<std::any>& instance);
    // maxInstanceSpan_ from the stored instances.
    void LoadInstanceSpan();

    std::recursive_mutex mutex_;
    std::shared_ptr<DataManagerBase> dataManager_;
    std::string configFile_;
    // 0: today's time follows the clock; else the pinned time.
    __int64 pinnedTodayTime_ = 0;
    // The window row as last written, so that a query repeating the stored
    // range does not rewrite it.
    bool metaStored_ = false;
    __int64 storedMin_ = 0;
    __int64 storedMax_ = 0;
    // The window every recurring event's stored instances were expanded
    // for, when known (this run's, or the one a former run wrote down).
    bool writtenKnown_ = false;
    __int64 writtenMin_ = 0;
    __int64 writtenMax_ = 0;
    // No stored instance lasts longer than this (end - begin, ms): the
    // range queries search the instances by begin within it. Only grows.
    __int64 maxInstanceSpan_ = 0;
};

}  // namespace Lumera
