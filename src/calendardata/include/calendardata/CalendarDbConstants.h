// Table names, column names and record keys of the calendar database, shared
// by every part of the service that reads or writes it. The texts are those
// of the schema file config/calendarDBconf.xml and of the synced records;
// row containers compare them byte by byte, so spell them only through these
// constants.
#pragma once

namespace Lumera::CalendarDb {

// The schema file, resolved beside the service's own module; also the key
// under which the storage engine is shared.
inline constexpr const char* kConfigFile = "/config/calendarDBconf.xml";

// Tables, in the order in which clearing the calendar data empties them.
inline constexpr const char* kAccountsTable = "CalendarsAccounts";
inline constexpr const char* kExtendedPropertiesTable = "ExtendedProperties";
inline constexpr const char* kEventsTable = "Events";
inline constexpr const char* kRemindersTable = "Reminders";
inline constexpr const char* kInstancesTable = "EventInstances";
inline constexpr const char* kAlertsTable = "CalendarAlerts";
inline constexpr const char* kMetaDataTable = "CalendarMetaData";
inline constexpr const char* kInstanceWindowTable = "InstanceWindow";
inline constexpr const char* kHolidayTable = "HolidayInfoData";
inline constexpr const char* kAttendeesTable = "Attendees";

// Columns shared by several tables.
inline constexpr const char* kId = "id";
inline constexpr const char* kEventId = "event_id";
inline constexpr const char* kBegin = "begin";
inline constexpr const char* kEnd = "end";
inline constexpr const char* kMinutes = "minutes";
inline constexpr const char* kCreationTime = "creationTime";

// CalendarsAccounts.
inline constexpr const char* kCalendarColor = "calendar_color";
inline constexpr const char* kVisible = "visible";
inline constexpr const char* kAccountName = "account_name";

// Events (also the members of an event record of the same names).
inline constexpr const char* kCalendarId = "calendarId";
inline constexpr const char* kTitle = "title";
inline constexpr const char* kDtstart = "dtstart";
inline constexpr const char* kDtend = "dtend";
inline constexpr const char* kDuration = "duration";
inline constexpr const char* kRrule = "rrule";
inline constexpr const char* kExdate = "exdate";
inline constexpr const char* kEventCalendarType = "eventCalendarType";
inline constexpr const char* kAllDay = "allDay";
inline constexpr const char* kHasAlarm = "hasAlarm";
inline constexpr const char* kHasAttendeeData = "hasAttendeeData";
inline constexpr const char* kConflictTag = "conflictTag";
inline constexpr const char* kEventLocation = "eventLocation";
inline constexpr const char* kDescription = "description";
inline constexpr const char* kMeetingLink = "meeting_link";

// Members of an event record that are no Events columns.
inline constexpr const char* kReminders = "reminders";          // JSON text of an array of reminder objects
inline constexpr const char* kAttendeesList = "attendeesList";  // JSON text of an object of attendee objects

// Reminders.
inline constexpr const char* kMethod = "method";
inline constexpr long long kMethodAlert = 1;  // the only method that makes alert rows

// CalendarAlerts.
inline constexpr const char* kReceivedTime = "receivedTime";
inline constexpr const char* kNotifyTime = "notifyTime";
inline constexpr const char* kState = "state";
inline constexpr const char* kAlarmTime = "alarmTime";
inline constexpr const char* kCreateReason = "createReason";
inline constexpr long long kAlertStatePending = 0;
inline constexpr long long kAlertStateFired = 1;
inline constexpr long long kAlertStateHandled = 2;
inline constexpr long long kAlertStateExpired = 3;
inline constexpr long long kCreateReasonReminder = 0;     // made from a reminder with the instances
inline constexpr long long kCreateReasonRemindAgain = 1;  // a remind-again copy

// CalendarMetaData: the one window row.
inline constexpr const char* kMinInstance = "minInstance";
inline constexpr const char* kMaxInstance = "maxInstance";
inline constexpr long long kMetaDataRowId = 1;

// Attendees.
inline constexpr const char* kAttendeeName = "name";
inline constexpr const char* kAttendeeEmail = "email";
inline constexpr const char* kAttendeeIdentity = "attendeeIdentity";
inline constexpr const char* kAttendeeIdNamespace = "attendeeIdNamespace";
inline constexpr const char* kAttendeeStatus = "status";
inline constexpr const char* kAttendeeRelationShip = "relationShip";
inline constexpr const char* kAttendeeType = "type";

// HolidayInfoData.
inline constexpr const char* kHolidayYear = "year";
inline constexpr const char* kHolidayVersion = "version";
inline constexpr const char* kWorkday = "workday";
inline constexpr const char* kFreeday = "freeday";

// Delete request document.
inline constexpr const char* kLocalId = "localId";

// A millisecond day and a minute, for alarm times and windows.
inline constexpr long long kMillisPerMinute = 60000;
inline constexpr long long kMillisPerDay = 86400000;

}  // namespace Lumera::CalendarDb
