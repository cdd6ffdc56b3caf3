#include "cloudsync/CalendarDbCommon.h"

#include "calendardata/CalendarDbConstants.h"
#include "calendardata/DataBaseProxy4Cal.h"
#include "calendardata/RecordSettings.h"
#include "logging/Logging.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

namespace {

namespace Db = Lumera::CalendarDb;

// Data types are short names; a longer text is cut for the log.
constexpr std::size_t kMaxDataTypeLength = 256;

Lumera::DataBaseProxy4Cal& Facade()
{
    return Lumera::DataBaseProxy4Cal::GetInstance();
}

// The text of a fixed record field; false when the field holds no NUL.
template <std::size_t N>
bool ReadField(const char (&field)[N], std::string& out)
{
    const std::size_t length = strnlen(field, N);
    if (length == N) {
        return false;
    }
    out.assign(field, length);
    return true;
}

// The whole text as a decimal 64-bit number, nothing before or after it.
std::optional<__int64> ParseDecimal(const std::string& text)
{
    __int64 value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

std::string DataTypeText(const char* dataType)
{
    return std::string(dataType, strnlen(dataType, kMaxDataTypeLength));
}

bool HasPrefix(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

struct CalendarDbCommon::Outcome {
    DataKind kind = DataKind::Unsupported;
    JsonNode item;
    std::string newId;  // the local id an add gave, "" otherwise
};

CalendarDbCommon& CalendarDbCommon::GetInstance()
{
    static CalendarDbCommon instance;
    return instance;
}

std::size_t CalendarDbCommon::MaxRecordBytes()
{
    // One bound for every record the service takes in, synced or not.
    return Lumera::RecordSettings::MaxRecordBytes();
}

CalendarDbCommon::DataKind CalendarDbCommon::KindOf(const char* dataType)
{
    if (HasPrefix(dataType, kAccountType)) {
        return DataKind::Account;
    }
    if (HasPrefix(dataType, kEventType)) {
        return DataKind::Event;
    }
    LOG_WARN("[CalendarService] dataType is not support, dataType = " << DataTypeText(dataType));
    return DataKind::Unsupported;
}

std::vector<std::string>* CalendarDbCommon::ListOf(DataKind kind)
{
    switch (kind) {
    case DataKind::Account:
        return &accountLocalIds_;
    case DataKind::Event:
        return &eventLocalIds_;
    case DataKind::Unsupported:
        break;
    }
    return nullptr;
}

void CalendarDbCommon::Init()
{
    ReloadLocalIds();
    std::lock_guard<std::mutex> lock(mutex_);
    LOG_DEBUG("[CalendarService] accountLocalIds_.size = " << accountLocalIds_.size());
    LOG_DEBUG("[CalendarService] eventLocalIds_.size = " << eventLocalIds_.size());
}

void CalendarDbCommon::ReloadLocalIds()
{
    std::vector<std::string> accounts;
    std::vector<std::string> events;
    const auto read = [](const char* table, std::vector<std::string>& out) {
        std::vector<__int64> ids;
        // A failed read (or an empty table) leaves the list empty.
        if (Facade().GetTableIDs(table, ids)) {
            for (const __int64 id : ids) {
                out.push_back(std::to_string(id));
            }
        }
    };
    // Under the facade's lock, so that no write lands between the read and
    // the lists taking it.
    Facade().RunInOneTransaction(
        [&] {
            read(Db::kAccountsTable, accounts);
            read(Db::kEventsTable, events);
            return true;
        },
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            accountLocalIds_ = std::move(accounts);
            eventLocalIds_ = std::move(events);
        });
}

bool CalendarDbCommon::ApplyOne(const char* dataType, Step step, const Inf_SyncData* record, Outcome& outcome)
{
    if (dataType == nullptr || record == nullptr || record->data == nullptr) {
        LOG_ERROR("[CalendarService] Input param error.");
        return false;
    }
    std::string localId;
    std::string guid;
    if (!ReadField(record->localId, localId) || !ReadField(record->guid, guid)) {
        LOG_ERROR("[CalendarService] Input param error: a local id or guid field without its end.");
        return false;
    }
    const std::size_t bound = MaxRecordBytes();
    const std::size_t length = strnlen(record->data, bound + 1);
    if (length > bound) {
        LOG_ERROR("[CalendarService] Input param error: record data larger than " << bound << " bytes. guid " << guid);
        return false;
    }
    const std::string data(record->data, length);
    outcome.kind = KindOf(dataType);

    if (step == Step::Modify) {
        LOG_DEBUG("[CalendarService] localId = " << localId);
        LOG_DEBUG("[CalendarService] data:" << data);
        // Accounts are not updated; an unsupported type writes nothing.
        if (outcome.kind == DataKind::Event && !Facade().UpdateCalendarEventData(data)) {
            LOG_ERROR("[CalendarService] Update event data fail. local id " << localId << ", guid " << guid);
            return false;
        }
    } else {
        LOG_DEBUG("[CalendarService] data:" << data);
        __int64 id = 0;
        if (outcome.kind == DataKind::Account) {
            if (!Facade().InsertCalendarAccountData(data, id)) {
                LOG_ERROR("[CalendarService] Insert account data fail. guid " << guid);
                return false;
            }
            outcome.newId = std::to_string(id);
        } else if (outcome.kind == DataKind::Event) {
            if (!Facade().InsertCalendarEventData(data, id)) {
                LOG_ERROR("[CalendarService] Insert event data fail. guid " << guid);
                return false;
            }
            outcome.newId = std::to_string(id);
        }
        localId = outcome.newId;
        LOG_DEBUG("[CalendarService] localId = " << localId);
        outcome.item.AddValue("appName", "calendar");
    }
    outcome.item.AddValue("deleteFileVec", nullptr);
    outcome.item.AddValue("downFileVec", nullptr);
    outcome.item.AddValue("guid", guid);
    outcome.item.AddValue("localId", localId);
    outcome.item.AddValue("localRecycleTime", static_cast<__int64>(0));
    return true;
}

void CalendarDbCommon::Publish(const std::vector<Outcome>& outcomes, JsonNode& result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Outcome& outcome : outcomes) {
        result.AddValue(outcome.item);
        std::vector<std::string>* list = ListOf(outcome.kind);
        if (list != nullptr && !outcome.newId.empty()) {
            list->push_back(outcome.newId);
        }
    }
}

void CalendarDbCommon::ApplyBatch(const char* dataType, Inf_SyncData* added, int addedCount,
                                  Inf_SyncData* modified, int modifiedCount, JsonNode& result)
{
    std::vector<std::pair<Step, const Inf_SyncData*>> records;
    for (int i = 0; added != nullptr && i < addedCount; ++i) {
        records.emplace_back(Step::Add, &added[i]);
    }
    for (int i = 0; modified != nullptr && i < modifiedCount; ++i) {
        records.emplace_back(Step::Modify, &modified[i]);
    }
    if (records.empty()) {
        return;
    }
    std::vector<bool> include(records.size(), true);
    std::vector<Outcome> outcomes;
    // One transaction for the records still included; a failing one is
    // dropped from include and declines the commit, since its own writes
    // cannot be undone alone.
    const auto runBatch = [&] {
        return Facade().RunInOneTransaction(
            [&] {
                outcomes.clear();
                bool allApplied = true;
                for (std::size_t i = 0; i < records.size(); ++i) {
                    if (!include[i]) {
                        continue;
                    }
                    Outcome outcome;
                    if (ApplyOne(dataType, records[i].first, records[i].second, outcome)) {
                        outcomes.push_back(std::move(outcome));
                    } else {
                        include[i] = false;
                        allApplied = false;
                    }
                }
                return allApplied;
            },
            [&] { Publish(outcomes, result); });
    };
    if (runBatch()) {
        return;
    }
    const std::vector<bool> firstPass = include;
    if (runBatch()) {
        return;
    }
    // Still no commit: one transaction per record, so that each stands alone.
    LOG_WARN("[CalendarService] sync batch rolled back twice, applying its records one by one");
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!firstPass[i]) {
            continue;
        }
        std::vector<Outcome> single(1);
        Facade().RunInOneTransaction([&] { return ApplyOne(dataType, records[i].first, records[i].second, single[0]); },
                                     [&] { Publish(single, result); });
    }
}

void CalendarDbCommon::AddData(const char* dataType, Inf_SyncData* record, JsonNode& result)
{
    if (record == nullptr) {
        LOG_ERROR("[CalendarService] Input param error.");
        return;
    }
    ApplyBatch(dataType, record, 1, nullptr, 0, result);
}

void CalendarDbCommon::ModifyData(const char* dataType, Inf_SyncData* record, JsonNode& result)
{
    if (record == nullptr) {
        LOG_ERROR("[CalendarService] Input param error.");
        return;
    }
    ApplyBatch(dataType, nullptr, 0, record, 1, result);
}

void CalendarDbCommon::AddDataArray(const char* dataType, Inf_SyncData* records, int count, JsonNode& result)
{
    ApplyBatch(dataType, records, count, nullptr, 0, result);
}

void CalendarDbCommon::ModifyDataArray(const char* dataType, Inf_SyncData* records, int count, JsonNode& result)
{
    ApplyBatch(dataType, nullptr, 0, records, count, result);
}

void CalendarDbCommon::UpdateStructData(const char* dataType, Inf_SyncData* added, int addedCount,
                                        Inf_SyncData* modified, int modifiedCount, JsonNode& result)
{
    ApplyBatch(dataType, added, addedCount, modified, modifiedCount, result);
}

bool CalendarDbCommon::DeleteOne(DataKind kind, const Inf_DeleteLocalId* id, JsonNode& result, __int64& number)
{
    std::string text;
    if (!ReadField(id->localId, text)) {
        LOG_WARN("[CalendarService] delete record refused: its local id field has no end.");
        return false;
    }
    const std::optional<__int64> parsed = ParseDecimal(text);
    if (!parsed) {
        LOG_WARN("[CalendarService] delete record refused: its local id is no decimal number.");
        LOG_DEBUG("[CalendarService] refused local id: " << text);
        return false;
    }
    number = *parsed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (std::vector<std::string>* list = ListOf(kind)) {
            const auto it = std::find(list->begin(), list->end(), text);
            if (it != list->end()) {
                list->erase(it);
            }
        }
    }
    JsonNode item;
    item.AddValue("localId", text);
    result.AddValue(item);
    return true;
}

void CalendarDbCommon::DeleteData(const char* dataType, Inf_DeleteLocalId* id, JsonNode& result)
{
    if (dataType == nullptr || id == nullptr) {
        return;
    }
    __int64 number = 0;
    DeleteOne(KindOf(dataType), id, result, number);
}

void CalendarDbCommon::DeleteDataArray(const char* dataType, Inf_DeleteLocalId* ids, int count, JsonNode& result)
{
    if (dataType == nullptr || ids == nullptr) {
        return;
    }
    const DataKind kind = KindOf(dataType);
    std::vector<__int64> numbers;
    for (int i = 0; i < count; ++i) {
        __int64 number = 0;
        if (DeleteOne(kind, &ids[i], result, number)) {
            numbers.push_back(number);
            LOG_DEBUG("[CalendarService] localId = " << number);
        }
    }
    LOG_WARN("[CalendarService] localIds.size = " << numbers.size());
    // Account rows stay: the service does not delete accounts on sync.
    if (kind == DataKind::Event && !numbers.empty()) {
        Facade().DeleteCalendarEventData(numbers);
    }
}

void CalendarDbCommon::GetDataByLocalId(const char* dataType, Inf_DeleteLocalId* id, JsonNode& result)
{
    if (dataType == nullptr || id == nullptr) {
        return;
    }
    KindOf(dataType);
    std::string text;
    if (!ReadField(id->localId, text)) {
        LOG_WARN("[CalendarService] query record refused: its local id field has no end.");
        return;
    }
    JsonNode item;
    item.AddValue("data", "");
    item.AddValue("fileVec", nullptr);
    item.AddValue("guid", "");
    item.AddValue("localId", text);
    item.AddValue("localRecycleTime", static_cast<__int64>(0));
    result.AddValue(item);
}

void CalendarDbCommon::GetDataByLocalIdArray(const char* dataType, Inf_DeleteLocalId* ids, int count,
                                             JsonNode& result)
{
    for (int i = 0; ids != nullptr && i < count; ++i) {
        GetDataByLocalId(dataType, &ids[i], result);
    }
}

void CalendarDbCommon::GetLocalIds(const char* dataType, std::vector<std::string>& out)
{
    if (dataType == nullptr) {
        return;
    }
    const DataKind kind = KindOf(dataType);
    std::lock_guard<std::mutex> lock(mutex_);
    if (const std::vector<std::string>* list = ListOf(kind)) {
        out = *list;
    }
}

void CalendarDbCommon::ClearAllData()
{
    const bool cleared = Facade().RunInOneTransaction([] { return Facade().DeleteAllCalendarData(); },
                                                      [this] {
                                                          std::lock_guard<std::mutex> lock(mutex_);
                                                          accountLocalIds_.clear();
                                                          eventLocalIds_.clear();
                                                      });
    if (!cleared) {
        LOG_ERROR("[CalendarService] delete calendar event fail");
        ReloadLocalIds();
    }
}
