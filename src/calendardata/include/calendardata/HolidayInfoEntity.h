// Conversions of the holiday data: the downloaded JSON document to the
// HolidayInfoData row, the stored row back to the lists of working and free
// days, and the yearly renewal test of a stored row.
//
// The document is an object with an integer "year", a string "version" and
// the integer arrays "workday" and "freeday". The row holds every scalar
// member of the document, each array as its integers in decimal joined by
// "," (an empty array is the empty text), and "creationTime", the time the
// row was built. The lists come back in stored order.
//
// Stateless: one object through GetInstance, callable from any thread.
#pragma once

#include "storage/Row.h"
#include "storage/RowSet.h"
#include "tandrakit/JsonNode.h"
#include "win/WinTypes.h"

#include <any>
#include <string>
#include <vector>

namespace Lumera {

class HolidayInfoEntity {
public:
    static HolidayInfoEntity& GetInstance();

    HolidayInfoEntity(const HolidayInfoEntity&) = delete;
    HolidayInfoEntity& operator=(const HolidayInfoEntity&) = delete;
    HolidayInfoEntity(HolidayInfoEntity&&) = delete;
    HolidayInfoEntity& operator=(HolidayInfoEntity&&) = delete;

    // Parses str into node and reads its "year" and "version". False, with a
    // log line, for an empty text, a text that is no JSON, a "year" that is
    // no integer or a "version" that is no string.
    bool ParseHolidayInfoStrToJson(const std::string& str, JsonNode& node, __int64& year,
                                   std::string& version);

    // Builds the stored row from the document: its scalar members, the two
    // list texts and "creationTime" = now. False when the document is no
    // object or either array is missing or holds anything but integers;
    // row may then hold some cells.
    bool ParseHolidayInfoData2Map(JsonNode& node, Row<std::any>& row);

    // The integer array under key as its list text ("5,17,300"; [] gives ""),
    // set in row under key. False when the member is missing or is not an
    // array of 64-bit integers.
    bool ParseVector2Sting(JsonNode& node, Row<std::any>& row, const std::string& key);

    // need becomes true when rows is empty or its row 0 is due for renewal;
    // otherwise need is left as it was. False when row 0 has no integer
    // "creationTime".
    bool IsNeedSyncHolidayInfo(RowSet<std::any>& rows, bool& need);

    // need becomes true when a row created at creationTime is due for
    // renewal now: it was created at or before this year's threshold and
    // the threshold has been reached. Otherwise need is left as it was.
    bool IsNeedSyncHolidayInfo(const __int64 creationTime, bool& need);

    // The renewal threshold for the time now: 1 June 00:00:00 local time of
    // now's local year.
    static __int64 GetRenewalThreshold(__int64 now);

    // Appends the "workday" and "freeday" lists of row 0 to workDays and
    // freeDays. False when rows is empty or a list text is missing; the
    // vectors then hold what was appended so far.
    bool GetHolidayInfo(RowSet<std::any>& rows, std::vector<__int64>& workDays,
                        std::vector<__int64>& freeDays);

    // Appends the integers of the list text under key to values, in text
    // order; pieces that are no decimal 64-bit integer (and "00"-like zeros)
    // are logged and skipped, empty pieces are ignored. False when the row
    // has no text under key.
    bool ParseString2Vector(Row<std::any>& row, std::vector<__int64>& values, const std::string& key);

private:
    HolidayInfoEntity() = default;
    ~HolidayInfoEntity() = default;
};

}  // namespace Lumera
