// lumera-demo: imports the sample calendar shipped with the service into the
// application-data folder (once; a later run reuses the stored data), then
// prints the current month's event instances and the reminders due within
// the next day.
//
//   lumera-demo [--sample FILE] [--month YYYY-MM]

#include "brindle/BrProcess.h"
#include "brindle/DEFolders.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/DataBaseProxy4Cal.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"
#include "storage/Column.h"
#include "tandrakit/JsonNode.h"
#include "time/CustTimeUtils.h"
#include "time/TimeFormat.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/layout.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace Db = Lumera::CalendarDb;
using Lumera::Row;
using Lumera::RowSet;

// Values left at their defaults are filled in by main: an empty sampleFile becomes a path beside
// the program, and month 0 makes it set both year and month from today.
struct Options {
    std::string sampleFile;
    int year = 0;
    int month = 0;  // 1..12; 0 = the current month
};

// False ends the program with exit code 2. An option given last without its value fails the argc
// test and so ends in the usage message, like an unknown one.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sample" && i + 1 < argc) {
            options.sampleFile = argv[++i];
        } else if (arg == "--month" && i + 1 < argc) {
            int y = 0;
            int m = 0;
            char tail = 0;
            // The trailing %c catches leftovers: "2024-05" fills two fields and passes, "2024-05x"
            // fills three and "2024" one, so both are refused.
            if (std::sscanf(argv[++i], "%4d-%2d%c", &y, &m, &tail) != 2 || y < 1970 || y > 2100 || m < 1 || m > 12) {
                std::cerr << "lumera-demo: --month takes YYYY-MM\n";
                return false;
            }
            options.year = y;
            options.month = m;
        } else {
            std::cerr << "usage: lumera-demo [--sample FILE] [--month YYYY-MM]\n";
            return false;
        }
    }
    return true;
}

__int64 LocalMidnight(int year, int month, int day)
{
    Lumera::CustTimeUtils time;
    time.Set(0, 0, 0, day, month, year);
    return time.GetAsMillis();
}

std::string FormatLocal(__int64 millis, const char* pattern)
{
    // FormatByPattern is given whole seconds, so the milliseconds are dropped here.
    return Lumera::FormatByPattern(millis / 1000, pattern);
}

template <typename T>
T CellOr(const Row<std::any>& row, const std::string& name, T fallback)
{
    // The result of GetValue is not looked at: value starts as the fallback, so the caller gets
    // the fallback whenever GetValue leaves it untouched.
    T value = fallback;
    row.GetValue<T>(name, value);
    return value;
}

// The rows ordered by an integer column (stable, so equal values keep the
// query's order), as pointers into rows: a row's texts are not copied.
std::vector<const Row<std::any>*> SortedBy(const RowSet<std::any>& rows, const std::string& column)
{
    // The pointers hold only while the caller's RowSet lives and its rows are not changed, so keep
    // the RowSet beside the sorted list.
    std::vector<const Row<std::any>*> sorted;
    sorted.reserve(rows.Rows().size());
    for (const auto& row : rows.Rows()) {
        sorted.push_back(&row);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Row<std::any>* a, const Row<std::any>* b) {
        // A row without a readable value in the column counts as 0 and so sorts ahead of rows with
        // positive times.
        return CellOr<__int64>(*a, column, 0) < CellOr<__int64>(*b, column, 0);
    });
    return sorted;
}

// Writes the sample's accounts, then its events, through the facade as the
// cloud sync hands them over: one record text at a time.
bool ImportSample(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "lumera-demo: cannot read the sample calendar " << file << "\n";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    JsonNode sample;
    std::map<std::string, JsonNode> parts;
    if (!sample.Parse(text.str()) || !sample.GetValue(parts)) {
        std::cerr << "lumera-demo: the sample calendar is not a JSON object: " << file << "\n";
        return false;
    }
    // Both lists must be arrays ("accounts" may be left out); anything else
    // is a sample of another form, refused before anything is stored.
    std::vector<JsonNode> records;
    // count comes before the subscript because operator[] on a map would insert an empty node for
    // a missing name.
    if (parts.count("events") == 0 || !parts["events"].Json().is_array() ||
        (parts.count("accounts") != 0 && !parts["accounts"].Json().is_array())) {
        std::cerr << "lumera-demo: the sample calendar needs an \"events\" array (and an \"accounts\" array, if any): "
                  << file << "\n";
        return false;
    }
    auto& proxy = Lumera::DataBaseProxy4Cal::GetInstance();
    int accounts = 0;
    int events = 0;
    int refused = 0;
    if (parts.count("accounts") != 0 && parts["accounts"].GetValue(records)) {
        for (const auto& record : records) {
            __int64 id = 0;
            // A refused record is only counted and the loop goes on, so one bad record does not
            // stop the import. The id is needed for the call but not used afterwards.
            proxy.InsertCalendarAccountData(record.GetJsonStr(), id) ? ++accounts : ++refused;
        }
    }
    // Emptied so that no account record can be left over in the list when the events are read into
    // it.
    records.clear();
    if (parts.count("events") != 0 && parts["events"].GetValue(records)) {
        for (const auto& record : records) {
            __int64 id = 0;
            proxy.InsertCalendarEventData(record.GetJsonStr(), id) ? ++events : ++refused;
        }
    }
    std::cout << "Imported " << accounts << " account(s) and " << events << " event(s) from " << file;
    if (refused > 0) {
        std::cout << " (" << refused << " record(s) refused, see the log)";
    }
    std::cout << "\n";
    // Success means at least one event was taken. With an empty "events" array the summary is
    // still printed, but main then exits with 1.
    return events > 0;
}

void PrintMonth(int year, int month)
{
    const __int64 start = LocalMidnight(year, month, 1);
    // The last millisecond of the month, taken from the next month's midnight so that month
    // lengths and daylight-saving changes need no handling here. December steps to January of the
    // following year: for 2024-12 it is 2025-01-01 00:00 minus 1 ms.
    const __int64 end = (month == 12 ? LocalMidnight(year + 1, 1, 1) : LocalMidnight(year, month + 1, 1)) - 1;
    RowSet<std::any> rows;
    if (!Lumera::DataBaseProxy4Cal::GetInstance().QueryInstancesFromStartToEnd(start, end, rows)) {
        std::cerr << "lumera-demo: the instance query failed (see the log)\n";
        return;
    }
    const std::vector<const Row<std::any>*> instances = SortedBy(rows, Db::kBegin);

    std::cout << "\n" << FormatLocal(start, "%B %Y") << ": " << instances.size() << " event instance(s)\n";
    std::printf("%-16s %-13s %-40s %s\n", "Date", "Time", "Title", "Calendar");
    std::printf("%-16s %-13s %-40s %s\n", "----------------", "-------------",
                "----------------------------------------", "--------");
    for (const Row<std::any>* instance : instances) {
        const Row<std::any>& row = *instance;
        const __int64 begin = CellOr<__int64>(row, Db::kBegin, 0);
        // Without an end the instance is shown as ending when it begins, such as 09:00-09:00.
        const __int64 finish = CellOr<__int64>(row, Db::kEnd, begin);
        const bool allDay = CellOr<__int64>(row, Db::kAllDay, 0) != 0;
        const std::string time =
            allDay ? std::string("all day") : FormatLocal(begin, "%H:%M") + "-" + FormatLocal(finish, "%H:%M");
        // The title is cut to the 40 bytes its column is padded to, so a long one does not push
        // the calendar name out of line. The temporary strings behind c_str() live until the
        // printf call is over.
        std::printf("%-16s %-13s %-40s %s\n", FormatLocal(begin, "%a %Y-%m-%d").c_str(), time.c_str(),
                    CellOr<std::string>(row, Db::kTitle, "").substr(0, 40).c_str(),
                    CellOr<std::string>(row, Db::kAccountName, "").c_str());
    }
}

void PrintDueReminders(__int64 now)
{
    auto& proxy = Lumera::DataBaseProxy4Cal::GetInstance();
    const __int64 until = now + Db::kMillisPerDay;
    // Column's operators do not compare anything here; they build a condition that GetText turns
    // into text for the query. The window includes now and excludes until: an alarm exactly 24
    // hours ahead is left out, one a millisecond earlier is listed.
    const std::string condition =
        ((Lumera::Column(Db::kState) == Db::kAlertStatePending) &&
         ((Lumera::Column(Db::kAlarmTime) >= now) && (Lumera::Column(Db::kAlarmTime) <= until - 1)))
            .GetText();
    RowSet<std::any> alerts;
    if (!proxy.GetRowSetByCondition(Db::kAlertsTable, condition, alerts)) {
        std::cerr << "lumera-demo: the alert query failed (see the log)\n";
        return;
    }
    const std::vector<const Row<std::any>*> due = SortedBy(alerts, Db::kAlarmTime);

    std::cout << "\nReminders due from " << FormatLocal(now, "%Y-%m-%d %H:%M") << " to "
              << FormatLocal(until, "%Y-%m-%d %H:%M") << ": " << due.size() << "\n";
    for (const Row<std::any>* dueAlert : due) {
        const Row<std::any>& alert = *dueAlert;
        const __int64 eventId = CellOr<__int64>(alert, Db::kEventId, 0);
        RowSet<std::any> events;
        // This placeholder is set before the lookup, so a reminder whose event query fails is
        // still listed, for example as "(event 42)". Each reminder makes its own query for the
        // title.
        std::string title = "(event " + std::to_string(eventId) + ")";
        if (proxy.GetRowSetByCondition(Db::kEventsTable, (Lumera::Column(Db::kId) == eventId).GetText(), events)) {
            events.GetValue<std::string>(Db::kTitle, 0, title);
        }
        std::printf("  %s  %-40s (starts %s, %lld min before)\n",
                    FormatLocal(CellOr<__int64>(alert, Db::kAlarmTime, 0), "%a %H:%M").c_str(),
                    title.substr(0, 40).c_str(), FormatLocal(CellOr<__int64>(alert, Db::kBegin, 0), "%H:%M").c_str(),
                    static_cast<long long>(CellOr<__int64>(alert, Db::kMinutes, 0)));
    }
}

// The service logs its steps at WARN and above; the demo keeps them in a
// file beside the data so that its own output stays readable.
std::string LogToFile(const std::string& folder)
{
    // When this variable is set, the logger is left as it is, and the empty result tells main not
    // to name a log file.
    if (std::getenv("LUMERA_LOG_CONFIG") != nullptr) {
        return {};
    }
    const std::string path = folder + "/lumera-demo.log";
    log4cplus::Logger logger = GetLogger();
    // Appenders attached earlier are taken off first; otherwise they would go on receiving the
    // same messages beside the file.
    logger.removeAllAppenders();
    // Append mode keeps the lines of earlier runs.
    log4cplus::SharedAppenderPtr file(new log4cplus::FileAppender(path, std::ios_base::app));
    file->setLayout(std::make_unique<log4cplus::PatternLayout>("%D{%Y-%m-%d %H:%M:%S.%q} %-5p [%t] %m (%b:%L)%n"));
    logger.addAppender(file);
    logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    return path;
}

}  // namespace

// Exits with 2 for bad options and 1 when a folder cannot be found or the import fails. A failed
// month or reminder query only prints its message, and the exit code stays 0.
int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 2;
    }
    std::string appData;
    if (DE::GetAppDataPath(appData) != 0) {
        std::cerr << "lumera-demo: the application-data folder is missing (LUMERA_APPDATA_DIR)\n";
        return 1;
    }
    // Done before the proxy is first asked for, so that what the logger receives during the import
    // already goes to the file.
    const std::string logFile = LogToFile(appData);
    // The program's own folder is looked up only when no --sample was given.
    if (options.sampleFile.empty() &&
        !BRPROCESS::HELPER::GetSelfFullFilePath(options.sampleFile, "/sample/sample-calendar.json")) {
        std::cerr << "lumera-demo: cannot find the program's own folder\n";
        return 1;
    }

    auto& proxy = Lumera::DataBaseProxy4Cal::GetInstance();
    std::vector<__int64> eventIds;
    // A true result means stored events are used and the sample is not read, even if --sample
    // names one; otherwise the import runs.
    if (proxy.GetTableIDs(Db::kEventsTable, eventIds)) {
        std::cout << "Using the stored calendar in " << appData << " (" << eventIds.size() << " event(s))\n";
    } else if (!ImportSample(options.sampleFile)) {
        return 1;
    } else {
        std::cout << "Stored in " << appData << "\n";
    }

    // Read once, so the default month and the reminder window start from the same instant.
    const __int64 now = Lumera::CalendarServiceUtils::GetCurrentTimeMillis();
    if (options.month == 0) {
        const Lumera::CustTimeUtils today(now);
        options.year = today.GetYear();
        options.month = today.GetMonth();
    }
    PrintMonth(options.year, options.month);
    PrintDueReminders(now);
    if (!logFile.empty()) {
        std::cout << "\nThe service's log: " << logFile << "\n";
    }
    return 0;
}
