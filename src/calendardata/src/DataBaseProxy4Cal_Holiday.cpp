// Holiday data of the calendar facade: the year query, the read of the
// stored row, the download and the store. Only the store takes the facade
// lock; the download blocks on the network and must not hold up the
// facade's other callers.
#include "calendardata/DataBaseProxy4Cal.h"

#include "brindle/HttpUtil.h"
#include "calendardata/CalendarDbConstants.h"
#include "calendardata/HolidayInfoEntity.h"
#include "calendardata/HolidayServiceSettings.h"
#include "ProxyInternal.h"
#include "logging/Logging.h"
#include "storage/SelectSqlBuilder.h"
#include "tandrakit/JsonNode.h"

#include <mutex>

namespace Lumera {

using CalendarDb::kHolidayTable;

bool DataBaseProxy4Cal::QueryHolidayInfo(const __int64 year, std::vector<__int64>& workDays,
                                         std::vector<__int64>& freeDays, bool& updated)
{
    RowSet<std::any> rows;
    bool need = false;
    if (!QueryHolidayInfo(rows, year)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryHolidayInfo fail");
        return false;
    }
    HolidayInfoEntity& entity = HolidayInfoEntity::GetInstance();
    if (!entity.IsNeedSyncHolidayInfo(rows, need)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] IsNeedSyncHolidayInfo fail");
        return false;
    }
    bool renewed = true;
    if (need) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] need to update HolidayInfo");
        if (UpdateHolidayInfo(rows, year)) {
            updated = true;
        } else {
            // The stored row (if any) is still handed out, but the caller
            // learns that the renewal failed.
            LOG_WARN("[Calendar:DataBaseProxy4Cal] UpdateHolidayInfo fail");
            renewed = false;
        }
    }
    const bool listed = entity.GetHolidayInfo(rows, workDays, freeDays);
    return listed && renewed;
}

bool DataBaseProxy4Cal::QueryHolidayInfo(RowSet<std::any>& rows, const __int64 /*year*/)
{
    CHECK_NULL_RETURN(dataManager_, false);
    // The newest row: a renewal that adds a row instead of replacing the
    // stored one must still be what the user sees.
    SelectSqlBuilder sqlBuilder;
    sqlBuilder.Select("*").From(kHolidayTable).OrderBy(std::string(CalendarDb::kCreationTime) + " desc").Limit(1);
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] sqlBuilder:" << sqlBuilder.GetSql());
    if (dataManager_->QueryList(sqlBuilder, rows) != QUERY_OK) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryList fail");
        return false;
    }
    return true;
}

bool DataBaseProxy4Cal::UpdateHolidayInfo(RowSet<std::any>& rows, const __int64 year)
{
    std::string url;
    if (!HolidayServiceSettings::GetHolidayUrl(url)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] holiday host not set or invalid, see "
                 << HolidayServiceSettings::kHostVariable);
        return false;
    }
    const std::vector<std::string> headers;
    std::string response;
    std::string error;
    int code = -1;
    int count = 0;
    while (count < HolidayServiceSettings::kMaxAttempts) {
        response.clear();
        error.clear();
        code = HttpUtil::RequestHttpsGetDo(url, headers, response, error, true);
        if (code == 0) {
            break;
        }
        LOG_WARN("return code: " << code << " count:" << count << " error:" << error);
        ++count;
    }
    LOG_WARN("return count:" << count);
    if (code != 0) {
        return false;
    }
    LOG_DEBUG("[Quenby] response = " << response);
    if (!InsertHolidayInfo(response)) {
        return false;
    }
    rows.Clear();
    if (!QueryHolidayInfo(rows, year)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] QueryHolidayInfo fail");
        return false;
    }
    return true;
}

bool DataBaseProxy4Cal::InsertHolidayInfo(const std::string& str)
{
    LUMERA_FACADE_LOCK();
    CHECK_NULL_RETURN(dataManager_, false);

    HolidayInfoEntity& entity = HolidayInfoEntity::GetInstance();
    JsonNode node;
    __int64 year = 0;
    std::string version;
    if (!entity.ParseHolidayInfoStrToJson(str, node, year, version)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] ParseHolidayInfoStrToJson fail");
        return false;
    }
    LOG_DEBUG("[Calendar:DataBaseProxy4Cal] str:" << str);
    Row<std::any> row;
    if (!entity.ParseHolidayInfoData2Map(node, row)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] ParseHolidayInfoData2Map fail");
        return false;
    }
    if (!dataManager_->InsertOrUpdate(kHolidayTable, row)) {
        LOG_WARN("[Calendar:DataBaseProxy4Cal] InsertOrUpdate fail");
        return false;
    }
    return true;
}

}  // namespace Lumera
