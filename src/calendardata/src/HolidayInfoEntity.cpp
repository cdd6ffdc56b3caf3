#include "calendardata/HolidayInfoEntity.h"

#include "calendardata/CalendarDbConstants.h"
#include "common/CalendarServiceUtils.h"
#include "logging/Logging.h"
#include "time/CustTimeUtils.h"
#include "brindle/DEText.h"

#include <charconv>
#include <sstream>
#include <system_error>

namespace Lumera {

namespace {

using CalendarDb::kCreationTime;
using CalendarDb::kFreeday;
using CalendarDb::kHolidayVersion;
using CalendarDb::kHolidayYear;
using CalendarDb::kWorkday;

// The whole piece as a base-10 signed 64-bit integer, or false.
bool ParseDecimal(const std::string& piece, __int64& value)
{
    const char* first = piece.data();
    const char* last = first + piece.size();
    __int64 parsed = 0;
    const auto [end, ec] = std::from_chars(first, last, parsed, 10);
    if (ec != std::errc() || end != last) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace

HolidayInfoEntity& HolidayInfoEntity::GetInstance()
{
    static HolidayInfoEntity instance;
    return instance;
}

bool HolidayInfoEntity::ParseHolidayInfoStrToJson(const std::string& str, JsonNode& node, __int64& year,
                                                  std::string& version)
{
    if (str.empty()) {
        LOG_WARN("[Calendar:HolidayInfoEntity] str is empty.");
        return false;
    }
    LOG_DEBUG("[Calendar:HolidayInfoEntity] enter ,str:" << str);
    if (!node.Parse(str)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] Parse fail.");
        return false;
    }
    if (!node.GetValue<__int64>(kHolidayYear, year)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] GetValue YAER fail.");
        return false;
    }
    if (!node.GetValue<std::string>(kHolidayVersion, version)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] GetValue VERSION fail.");
        return false;
    }
    return true;
}

bool HolidayInfoEntity::ParseHolidayInfoData2Map(JsonNode& node, Row<std::any>& row)
{
    if (!CalendarServiceUtils::ParseJsonNodeData2Map(node, row)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] ParseJsonNodeData2Map fail.");
        return false;
    }
    if (!ParseVector2Sting(node, row, kWorkday)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] ParseVactor2Sting fail:WORKDAY");
        return false;
    }
    if (!ParseVector2Sting(node, row, kFreeday)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] ParseVactor2Sting fail:FREEDAY");
        return false;
    }
    if (!row.Set(kCreationTime, CalendarServiceUtils::GetCurrentTimeMillis())) {
        LOG_WARN("[Calendar:HolidayInfoEntity] Set CREATION_TIME fail");
        return false;
    }
    return true;
}

bool HolidayInfoEntity::ParseVector2Sting(JsonNode& node, Row<std::any>& row, const std::string& key)
{
    std::vector<__int64> values;
    if (!node.GetValue<std::vector<__int64>>(key, values)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] GetValue fail:" << key);
        return false;
    }
    // A year without make-up working days has an empty array: it is stored
    // as the empty text and read back as an empty list.
    std::ostringstream text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            text << ',';
        }
        text << values[i];
    }
    const std::string str = text.str();
    LOG_DEBUG("[Calendar:HolidayInfoEntity] key:" << key << " str:" << str);
    if (!row.Set(key, str)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] Set fail:" << key);
        return false;
    }
    return true;
}

bool HolidayInfoEntity::IsNeedSyncHolidayInfo(RowSet<std::any>& rows, bool& need)
{
    LOG_DEBUG("[Calendar:HolidayInfoEntity] enter");
    if (rows.GetSetSize() == 0) {
        need = true;
        return true;
    }
    Row<std::any> row;
    if (!rows.GetRow(0, row)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] GetRow fail:");
        return false;
    }
    CalendarServiceUtils::DumpRow(row);
    __int64 creationTime = 0;
    if (!row.GetValue<__int64>(kCreationTime, creationTime)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] Get CREATION_TIME fail");
        return false;
    }
    return IsNeedSyncHolidayInfo(creationTime, need);
}

__int64 HolidayInfoEntity::GetRenewalThreshold(__int64 now)
{
    // Midnight, not the present time of day: a threshold that moved with the
    // clock would make every query of 1 June renew the row stored earlier
    // that day.
    CustTimeUtils threshold(now);
    threshold.Set(0, 0, 0, 1, 6, threshold.GetYear());
    threshold.DumpTime();
    return threshold.GetAsMillis();
}

bool HolidayInfoEntity::IsNeedSyncHolidayInfo(const __int64 creationTime, bool& need)
{
    LOG_DEBUG("[Calendar:HolidayInfoEntity] enter");
    const __int64 now = CalendarServiceUtils::GetCurrentTimeMillis();
    const __int64 threshold = GetRenewalThreshold(now);
    if (creationTime <= threshold && now >= threshold) {
        need = true;
    }
    LOG_DEBUG("[Calendar:HolidayInfoEntity] createTime:" << creationTime << " halfYearTime:" << threshold
                                                         << "  cuurTime:" << now);
    return true;
}

bool HolidayInfoEntity::GetHolidayInfo(RowSet<std::any>& rows, std::vector<__int64>& workDays,
                                       std::vector<__int64>& freeDays)
{
    if (rows.GetSetSize() == 0) {
        return false;
    }
    Row<std::any> row;
    if (!rows.GetRow(0, row)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] GetRow fail:");
        return false;
    }
    if (!ParseString2Vector(row, workDays, kWorkday)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] ParseString2Vector WORKDAY fail");
        return false;
    }
    if (!ParseString2Vector(row, freeDays, kFreeday)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] ParseString2Vector FREEDAY fail");
        return false;
    }
    return true;
}

bool HolidayInfoEntity::ParseString2Vector(Row<std::any>& row, std::vector<__int64>& values,
                                           const std::string& key)
{
    std::string str;
    if (!row.GetValue<std::string>(key, str)) {
        LOG_WARN("[Calendar:HolidayInfoEntity] Get fail:" << key);
        return false;
    }
    if (str.empty()) {
        return true;
    }
    std::vector<std::string> pieces;
    DE::Split(str, ",", pieces);
    for (const std::string& piece : pieces) {
        if (piece.empty()) {
            continue;
        }
        if (piece == "0") {
            values.push_back(0);
            continue;
        }
        // Zero written any other way ("00") is refused as the stored form
        // never holds it; so is anything that is not wholly a decimal number.
        __int64 value = 0;
        if (!ParseDecimal(piece, value) || value == 0) {
            LOG_WARN("[Calendar:HolidayInfoEntity] stoll fail:" << piece);
            continue;
        }
        values.push_back(value);
    }
    return true;
}

}  // namespace Lumera
