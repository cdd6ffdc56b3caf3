// RunInOneTransaction: what its work wrote stays only when the work asked
// for the commit and the commit happened; the committed step runs only then.
#include "CalendarTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Lumera::Test;

class GroupedWriteTest : public ::testing::Test {
protected:
    bool Insert(__int64 id)
    {
        __int64 stored = 0;
        const __int64 start = LocalMillis(2026, 3, 2, 9) + id * kHour;
        return facade_.InsertCalendarEventData(EventRecord(id, start, start + kHour).Text(), stored);
    }

    TestEnvironment env_;
    Lumera::DataBaseProxy4Cal& facade_ = Lumera::DataBaseProxy4Cal::GetInstance();
};

TEST_F(GroupedWriteTest, CommitsKeepEveryWriteAndDeclinedOrFailedWorkKeepsNone)
{
    struct Case {
        const char* name;
        std::vector<__int64> ids;  // inserted in order; a repeated id fails its insert
        bool askCommit;
        bool committed;
    };
    const std::vector<Case> cases = {
        {"commit", {1, 2}, true, true},
        {"declined", {3, 4}, false, false},
        {"a failed write inside", {5, 5}, true, false},
    };
    __int64 expectedRows = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ranCommitted = false;
        const bool result = facade_.RunInOneTransaction(
            [&] {
                for (const __int64 id : c.ids) {
                    Insert(id);
                }
                return c.askCommit;
            },
            [&] { ranCommitted = true; });
        EXPECT_EQ(result, c.committed);
        EXPECT_EQ(ranCommitted, c.committed);
        expectedRows += c.committed ? static_cast<__int64>(c.ids.size()) : 0;
        EXPECT_EQ(DbReader(env_).Rows("Events"), expectedRows);
    }
    // The facade's own transactions work as before afterwards.
    EXPECT_TRUE(Insert(6));
}

}  // namespace
