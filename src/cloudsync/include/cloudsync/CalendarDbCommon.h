// The bridge between the cloud-sync library's records and the calendar
// database: applies downloaded accounts and events through the calendar
// facade, answers one result item per applied record, and keeps the lists
// of local identifiers (decimal texts of the rows' "id") the library asks
// for.
//
// A call's data type picks the path: a text beginning with
// "calendar_account" is an account, one beginning with "calendar_event" an
// event; anything else is unsupported (logged; add, modify, delete and
// by-id queries still answer their item).
//
// Records are read with bounded lengths: a local id or guid field without
// its NUL, a null data pointer or data longer than MaxRecordBytes() make
// the record fail. A failed record gets no item and stores nothing; the
// other records of its array are still applied, so an answer can be
// shorter than its input.
//
// One process-wide object (GetInstance). Threads: any; the library's
// callbacks and the message handlers call it at the same time. One mutex
// guards the lists and is never held around a facade call; list changes
// that follow a database write are made under the facade's lock, so that
// ClearAllData and a sync never leave the lists out of step with the tables.
#pragma once

#include "nimbrel/NimbrelApi.h"
#include "tandrakit/JsonNode.h"
#include "win/WinTypes.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

class CalendarDbCommon {
public:
    // The data types of the calendar's two syncs.
    static constexpr const char* kAccountType = "calendar_account";
    static constexpr const char* kEventType = "calendar_event";

    static CalendarDbCommon& GetInstance();

    CalendarDbCommon(const CalendarDbCommon&) = delete;
    CalendarDbCommon& operator=(const CalendarDbCommon&) = delete;
    CalendarDbCommon(CalendarDbCommon&&) = delete;
    CalendarDbCommon& operator=(CalendarDbCommon&&) = delete;

    // Loads both lists from the tables (normally the facade's first use).
    void Init();

    // One downloaded record each; the item, when the record applied, is
    // appended to result (which becomes a JSON array).
    void AddData(const char* dataType, Inf_SyncData* record, JsonNode& result);
    void ModifyData(const char* dataType, Inf_SyncData* record, JsonNode& result);
    // One delete record, as DeleteDataArray.
    void DeleteData(const char* dataType, Inf_DeleteLocalId* id, JsonNode& result);
    // An item naming the identifier, with empty data and guid.
    void GetDataByLocalId(const char* dataType, Inf_DeleteLocalId* id, JsonNode& result);

    // Records 0 .. count - 1 in order; nothing for a null array. The add
    // and modify arrays are written as one transaction (see UpdateStructData).
    void AddDataArray(const char* dataType, Inf_SyncData* records, int count, JsonNode& result);
    void ModifyDataArray(const char* dataType, Inf_SyncData* records, int count, JsonNode& result);
    // For events, deletes the events whose identifier is a whole decimal
    // 64-bit number (in one transaction; should it fail, one by one); only
    // what was deleted is answered and taken out of its list (account rows
    // stay, their identifiers are taken out). A failed delete gets no item.
    void DeleteDataArray(const char* dataType, Inf_DeleteLocalId* ids, int count, JsonNode& result);
    void GetDataByLocalIdArray(const char* dataType, Inf_DeleteLocalId* ids, int count, JsonNode& result);

    // The added records, then the modified ones, as one transaction: a
    // failing record is answered as failed and the batch is written again
    // without it; should that fail too, record by record. Items in input
    // order, added first. An added record whose id is stored already is
    // updated, a modified one that is not stored is added; each is answered
    // in the form it was offered in, with its local id.
    void UpdateStructData(const char* dataType, Inf_SyncData* added, int addedCount, Inf_SyncData* modified,
                          int modifiedCount, JsonNode& result);

    // A copy of the data type's list; out unchanged for a null or
    // unsupported type.
    void GetLocalIds(const char* dataType, std::vector<std::string>& out);

    // Empties the calendar's tables; the lists then match the tables (empty,
    // or read again when the clear failed).
    void ClearAllData();

    // The largest record data accepted, in bytes: the service's record
    // bound (RecordSettings, LUMERA_MAX_RECORD_BYTES).
    static std::size_t MaxRecordBytes();

private:
    enum class DataKind { Account, Event, Unsupported };
    enum class Step { Add, Modify };
    struct Outcome;

    CalendarDbCommon() = default;
    ~CalendarDbCommon() = default;

    // The kind of dataType (an unsupported one is logged).
    static DataKind KindOf(const char* dataType);
    std::vector<std::string>* ListOf(DataKind kind);

    // Applies added and modified records (either may be null) as one batch.
    void ApplyBatch(const char* dataType, Inf_SyncData* added, int addedCount, Inf_SyncData* modified,
                    int modifiedCount, JsonNode& result);
    // Writes one record through the facade; false when it failed. stored
    // holds the ids of the data type's rows (an add of one of them is an
    // update, a modify of another id an add); an insert adds its id.
    static bool ApplyOne(const char* dataType, Step step, const Inf_SyncData* record,
                         std::unordered_set<__int64>* stored, Outcome& outcome);
    // The ids of the data type's stored rows, from its list; the caller
    // holds the facade's lock.
    std::unordered_set<__int64> StoredIds(const char* dataType);
    // Appends the items of the applied outcomes to result and their new
    // identifiers to the lists.
    void Publish(const std::vector<Outcome>& outcomes, JsonNode& result);
    struct DeleteId {
        std::string text;  // as the cloud gave it
        __int64 number = 0;
    };
    // False (logged) when the identifier is unreadable or no whole decimal number.
    static bool ReadDeleteId(const Inf_DeleteLocalId* id, DeleteId& out);
    // Deletes the events of ids, then unlists and answers them, in one step
    // under the facade's lock; false (nothing changed) when the delete failed.
    bool DeleteAndAnswer(DataKind kind, const std::vector<DeleteId>& ids, JsonNode& result);
    // Reads both lists from the tables, under the facade's lock.
    void ReloadLocalIds();

    std::mutex mutex_;  // guards the two lists
    std::vector<std::string> accountLocalIds_;
    std::vector<std::string> eventLocalIds_;
};
