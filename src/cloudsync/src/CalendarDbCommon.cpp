/*
 * Applies calendar records and deletions coming from cloud sync to the local database through the
 * facade, and builds the JSON answer for them. Adds and modifies all meet in ApplyBatch, which
 * runs ApplyOne for each record inside one facade transaction and lets Publish fill the answer
 * only in the commit step; deletes do the same through DeleteAndAnswer. Two in-memory lists of
 * local ids, one for accounts and one for events, change only in such commit steps, and StoredIds
 * reads them to choose between insert and update. Init therefore has to fill them before the first
 * batch. Locks nest in one order: the facade's transaction outside, mutex_ inside.
 */
#include "cloudsync/CalendarDbCommon.h"

#include "calendardata/CalendarDbConstants.h"
#include "calendardata/DataBaseProxy4Cal.h"
#include "calendardata/RecordSettings.h"
#include "logging/Logging.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_set>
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
    // strnlen looks at no more than N characters, so a result of N means the field is full without
    // a terminator: a char[8] holding 8 characters is refused instead of being read past its end.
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
    // from_chars takes a leading minus but no plus sign or white space, and reports a value beyond
    // 64 bits as an error. "007" gives 7; "12a" stops at the 'a', so at differs from end and the
    // text is refused.
    const auto [at, error] = std::from_chars(text.data(), end, value, 10);
    if (text.empty() || error != std::errc() || at != end) {
        return std::nullopt;
    }
    return value;
}

// dataType is a bare pointer, so the length is bounded before copying. Must not be null.
std::string DataTypeText(const char* dataType)
{
    return std::string(dataType, strnlen(dataType, kMaxDataTypeLength));
}

// The comparison ends at the prefix's length, so a type with further text after the prefix matches
// too; a text shorter than the prefix ends at its NUL and does not match.
bool HasPrefix(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Reads the top-level "id" of a record and stops there, so that finding
// it costs a scan of the text up to it, not a second parse of the record
// (the facade parses it for the write).
class RecordIdReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Stays empty until a top-level "id" that fits into __int64 has been read.
    std::optional<__int64> id;

    bool null() override { return Value(); }
    bool boolean(bool) override { return Value(); }
    bool number_integer(number_integer_t value) override
    {
        return Value(value);
    }
    // The parser reports non-negative integers here and negative ones through number_integer, so
    // an ordinary id such as 7 takes this path. 9223372036854775808 is one too large for __int64
    // and counts as an id that cannot be read.
    bool number_unsigned(number_unsigned_t value) override
    {
        return value <= static_cast<number_unsigned_t>(INT64_MAX) ? Value(static_cast<__int64>(value)) : Value();
    }
    bool number_float(number_float_t, const string_t&) override { return Value(); }
    bool string(string_t&) override { return Value(); }
    bool binary(binary_t&) override { return Value(); }
    bool start_object(std::size_t) override
    {
        ++depth_;
        idNext_ = false;
        return true;
    }
    bool key(string_t& name) override
    {
        // Depth 1 is the record itself. In {"a":{"id":3},"id":7} the inner id is met at depth 2
        // and passed over, so the result is 7.
        idNext_ = depth_ == 1 && name == Db::kId;
        return true;
    }
    bool end_object() override
    {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override
    {
        ++depth_;
        // Cleared because array elements come without a key call: otherwise {"id":[5]} would yield
        // 5 as the record's id.
        idNext_ = false;
        return depth_ > 1;  // a record is an object
    }
    bool end_array() override
    {
        --depth_;
        return true;
    }
    // A syntax error ahead of the id ends the scan without one. An error behind the id is not
    // noticed here, since reading has stopped by then.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // A value: the id when it is the top-level "id" (then stop reading).
    bool Value(std::optional<__int64> value = std::nullopt)
    {
        if (!idNext_) {
            return true;
        }
        // The first top-level "id" settles the result even when it is a string, a float or null:
        // id is then empty and a later duplicate member is not looked at. Returning false is what
        // makes the parser stop.
        id = value;
        return false;
    }

    int depth_ = 0;
    bool idNext_ = false;
};

// The record's own integer "id", which becomes the row's id; nullopt when
// it has none that can be read (the write then decides).
std::optional<__int64> RecordId(const std::string& data)
{
    RecordIdReader reader;
    // The return value is ignored because it is false both for a syntax error and for the
    // deliberate stop at the id. The last argument switches off the check for text following the
    // record.
    nlohmann::json::sax_parse(data, &reader, nlohmann::json::input_format_t::json, false);
    return reader.id;
}

}  // namespace

// What one applied record will add to the answer and to the id list. It is kept apart from both
// until the commit, so a rollback only has to drop it.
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

// dataType must not be null. Each call with an unsupported type logs a warning, so callers that
// need the kind without the log line test the prefixes themselves.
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

// The pointer leads into the members, so the caller must hold mutex_ for as long as it uses it.
// Unsupported has no list and gives nullptr, which callers have to check.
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
    // Taken only after ReloadLocalIds has returned: that call locks mutex_ itself, and a
    // std::mutex must not be locked twice by one thread.
    std::lock_guard<std::mutex> lock(mutex_);
    LOG_DEBUG("[CalendarService] accountLocalIds_.size = " << accountLocalIds_.size());
    LOG_DEBUG("[CalendarService] eventLocalIds_.size = " << eventLocalIds_.size());
}

// Replaces both lists as a whole instead of merging, so repeated calls leave no duplicates. Must
// not be called with mutex_ held.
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
            // mutex_ is taken inside the facade's lock, as in StoredIds, Publish and
            // DeleteAndAnswer. Code that took mutex_ first and then entered a transaction could
            // deadlock with them.
            std::lock_guard<std::mutex> lock(mutex_);
            accountLocalIds_ = std::move(accounts);
            eventLocalIds_ = std::move(events);
        });
}

// Checks one record, writes it and describes the result in outcome; the id lists and the answer
// are left to Publish. Must run inside a facade transaction, because false asks the caller to roll
// back. True does not imply a write: an account update and an unsupported type change no row but
// still get an item. Without a stored set, step alone decides between insert and update.
bool CalendarDbCommon::ApplyOne(const char* dataType, Step step, const Inf_SyncData* record,
                                std::unordered_set<__int64>* stored, Outcome& outcome)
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
    // One byte beyond the bound is examined, which is enough to tell too long from just fitting.
    // With a bound of 10, a text of 10 passes, while one of 5000 yields 11 and is refused without
    // being scanned to its end.
    const std::size_t length = strnlen(record->data, bound + 1);
    if (length > bound) {
        LOG_ERROR("[CalendarService] Input param error: record data larger than " << bound << " bytes. guid " << guid);
        return false;
    }
    const std::string data(record->data, length);
    outcome.kind = KindOf(dataType);

    // The stores converge whatever the cloud remembers: an add of a record
    // already stored (the cloud lost its state after our commit) is an
    // update, a modify of one not stored (our database was lost) an add.
    bool insert = step == Step::Add;
    std::optional<__int64> recordId;
    if (outcome.kind != DataKind::Unsupported && stored != nullptr) {
        // With 5 in the stored set, an add of id 5 becomes an update, and a modify of id 9 becomes
        // an insert. A record without a readable id keeps the step it came with.
        recordId = RecordId(data);
        if (recordId) {
            const bool held = stored->count(*recordId) != 0;
            if (insert && held) {
                LOG_WARN("[CalendarService] added record " << *recordId << " is stored already: updated instead.");
                insert = false;
            } else if (!insert && !held) {
                LOG_WARN("[CalendarService] modified record " << *recordId << " is not stored: added instead.");
                insert = true;
            }
        }
    }

    if (!insert) {
        LOG_DEBUG("[CalendarService] localId = " << localId);
        LOG_DEBUG("[CalendarService] data:" << data);
        // Accounts are not updated; an unsupported type writes nothing.
        if (outcome.kind == DataKind::Event && !Facade().UpdateCalendarEventData(data)) {
            LOG_ERROR("[CalendarService] Update event data fail. local id " << localId << ", guid " << guid);
            return false;
        }
        // An add turned into an update answers with the record's own id, for example "7", as an
        // insert would have done. A modify keeps the local id it arrived with.
        if (step == Step::Add && recordId) {
            localId = std::to_string(*recordId);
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
        // Makes the new row visible to later records of the same batch: of two adds with id 7, the
        // first inserts and the second then finds 7 here and updates.
        if (stored != nullptr && outcome.kind != DataKind::Unsupported) {
            stored->insert(id);
        }
        // A modify turned into an add drops the local id it came with in favour of the new row's
        // id. For an unsupported type newId is empty, and so is the answered local id.
        localId = outcome.newId;
        LOG_DEBUG("[CalendarService] localId = " << localId);
    }
    // Goes by the step that was asked for, not by what was written: a modify that ended as an
    // insert is still answered as a modify.
    if (step == Step::Add) {
        outcome.item.AddValue("appName", "calendar");
    }
    outcome.item.AddValue("deleteFileVec", nullptr);
    outcome.item.AddValue("downFileVec", nullptr);
    outcome.item.AddValue("guid", guid);
    outcome.item.AddValue("localId", localId);
    outcome.item.AddValue("localRecycleTime", static_cast<__int64>(0));
    return true;
}

std::unordered_set<__int64> CalendarDbCommon::StoredIds(const char* dataType)
{
    std::unordered_set<__int64> ids;
    if (dataType == nullptr) {
        return ids;
    }
    // The list follows the table's committed rows: both change only under
    // the facade's lock, which the caller holds.
    const DataKind kind = HasPrefix(dataType, kAccountType) ? DataKind::Account
                          : HasPrefix(dataType, kEventType) ? DataKind::Event
                                                             : DataKind::Unsupported;
    std::lock_guard<std::mutex> lock(mutex_);
    if (const std::vector<std::string>* list = ListOf(kind)) {
        ids.reserve(list->size());
        for (const std::string& text : *list) {
            if (const std::optional<__int64> id = ParseDecimal(text)) {
                ids.insert(*id);
            }
        }
    }
    return ids;
}

// Runs as the commit step of a transaction, so ids from a rolled-back run reach neither the answer
// nor the lists.
void CalendarDbCommon::Publish(const std::vector<Outcome>& outcomes, JsonNode& result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Outcome& outcome : outcomes) {
        result.AddValue(outcome.item);
        std::vector<std::string>* list = ListOf(outcome.kind);
        // Updates and unsupported types have no newId: they are answered but add nothing to a
        // list, which keeps an updated id from being listed twice.
        if (list != nullptr && !outcome.newId.empty()) {
            list->push_back(outcome.newId);
        }
    }
}

// Tries the whole batch, then the batch without the records that failed, then each remaining
// record alone. With A, B and C where B fails, the first run is rolled back and the second commits
// A and C. A record that fails gets no item in result, which is how the caller can tell.
void CalendarDbCommon::ApplyBatch(const char* dataType, Inf_SyncData* added, int addedCount,
                                  Inf_SyncData* modified, int modifiedCount, JsonNode& result)
{
    // Adds come before modifies, so a modify of a record added in the same batch finds it in the
    // stored set and updates it.
    std::vector<std::pair<Step, const Inf_SyncData*>> records;
    // A null array counts as empty whatever its count says, and a count of zero or less adds
    // nothing.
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
                // The outcomes of an earlier run describe writes that were rolled back; kept, they
                // would be published next to those of this run.
                outcomes.clear();
                // Built anew for each run, since ApplyOne adds ids to it that a rollback takes out
                // of the tables again.
                std::unordered_set<__int64> stored = StoredIds(dataType);
                bool allApplied = true;
                for (std::size_t i = 0; i < records.size(); ++i) {
                    if (!include[i]) {
                        continue;
                    }
                    Outcome outcome;
                    if (ApplyOne(dataType, records[i].first, records[i].second, &stored, outcome)) {
                        outcomes.push_back(std::move(outcome));
                    } else {
                        // The loop goes on after a failure, so that one run finds as many failing
                        // records as it can and the next has a fair chance to commit.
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
    // Records that failed in the first run are not tried again. Those dropped only in the second
    // run are still set in this copy and get one more try on their own.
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
        Facade().RunInOneTransaction(
            [&] {
                // Each earlier single commit has already been published, so this set includes the
                // rows added by the records before this one.
                std::unordered_set<__int64> stored = StoredIds(dataType);
                return ApplyOne(dataType, records[i].first, records[i].second, &stored, single[0]);
            },
            [&] { Publish(single, result); });
    }
}

void CalendarDbCommon::AddData(const char* dataType, Inf_SyncData* record, JsonNode& result)
{
    // Checked here for the log line: ApplyBatch would take a null array as empty and return
    // silently.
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

// Both arrays share one transaction, so a failing modify also rolls back the adds of the first
// run; the second run then applies them again.
void CalendarDbCommon::UpdateStructData(const char* dataType, Inf_SyncData* added, int addedCount,
                                        Inf_SyncData* modified, int modifiedCount, JsonNode& result)
{
    ApplyBatch(dataType, added, addedCount, modified, modifiedCount, result);
}

// Keeps both forms of the id: the number for the database, the text as received for the answer. id
// must not be null, and out.text may already be set when the result is false.
bool CalendarDbCommon::ReadDeleteId(const Inf_DeleteLocalId* id, DeleteId& out)
{
    if (!ReadField(id->localId, out.text)) {
        LOG_WARN("[CalendarService] delete record refused: its local id field has no end.");
        return false;
    }
    const std::optional<__int64> parsed = ParseDecimal(out.text);
    if (!parsed) {
        LOG_WARN("[CalendarService] delete record refused: its local id is no decimal number.");
        LOG_DEBUG("[CalendarService] refused local id: " << out.text);
        return false;
    }
    out.number = *parsed;
    return true;
}

// True once the transaction has committed. On a rollback the list and result stay as they were, so
// the caller can try again with fewer ids without answering one twice.
bool CalendarDbCommon::DeleteAndAnswer(DataKind kind, const std::vector<DeleteId>& ids, JsonNode& result)
{
    std::vector<__int64> numbers;
    for (const DeleteId& id : ids) {
        numbers.push_back(id.number);
    }
    // The rows, the list and the answer change in one step under the
    // facade's lock: a concurrent add of the same event cannot land
    // between them, and only what was deleted is answered as deleted.
    return Facade().RunInOneTransaction(
        // Account rows stay: the service does not delete accounts on sync.
        [&] { return kind != DataKind::Event || Facade().DeleteCalendarEventData(numbers); },
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            std::vector<std::string>* list = ListOf(kind);
            for (const DeleteId& id : ids) {
                if (list != nullptr) {
                    // The list holds the canonical text ("7" for "007").
                    const auto it = std::find(list->begin(), list->end(), std::to_string(id.number));
                    if (it != list->end()) {
                        list->erase(it);
                    }
                }
                JsonNode item;
                // Answers with the text as it was sent, so "007" comes back as "007" and the
                // sender can match it. An id given twice is answered twice, though only the first
                // finds a list entry.
                item.AddValue("localId", id.text);
                result.AddValue(item);
            }
        });
}

void CalendarDbCommon::DeleteData(const char* dataType, Inf_DeleteLocalId* id, JsonNode& result)
{
    DeleteDataArray(dataType, id, id != nullptr ? 1 : 0, result);
}

// Ids that cannot be read are left out before the transaction and get no item, so one malformed id
// does not stop the others.
void CalendarDbCommon::DeleteDataArray(const char* dataType, Inf_DeleteLocalId* ids, int count, JsonNode& result)
{
    if (dataType == nullptr || ids == nullptr) {
        return;
    }
    const DataKind kind = KindOf(dataType);
    std::vector<DeleteId> readable;
    for (int i = 0; i < count; ++i) {
        DeleteId id;
        if (ReadDeleteId(&ids[i], id)) {
            LOG_DEBUG("[CalendarService] localId = " << id.number);
            readable.push_back(std::move(id));
        }
    }
    LOG_WARN("[CalendarService] localIds.size = " << readable.size());
    if (readable.empty() || DeleteAndAnswer(kind, readable, result)) {
        return;
    }
    // One delete failing must not hold back the others: each on its own;
    // a failed one gets no item, like a failed insert.
    for (const DeleteId& id : readable) {
        if (!DeleteAndAnswer(kind, {id}, result)) {
            LOG_ERROR("[CalendarService] delete of event " << id.number << " failed; answered as failed.");
        }
    }
}

void CalendarDbCommon::GetDataByLocalId(const char* dataType, Inf_DeleteLocalId* id, JsonNode& result)
{
    if (dataType == nullptr || id == nullptr) {
        return;
    }
    // Called only for its warning: the item below is answered for an unsupported type as well.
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

// Copies the list under mutex_, so the caller can walk out without a lock while syncs go on. With
// a null or unsupported type out keeps its former content.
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
        // Reads the lists afresh from the tables, so that they match the rows that are still
        // there. This opens a transaction of its own, hence the call after the failed one has
        // ended.
        ReloadLocalIds();
    }
}
