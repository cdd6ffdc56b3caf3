#include "storage/Column.h"
#include "storage/DeleteSqlBuilder.h"
#include "storage/InsertSqlBuilder.h"
#include "storage/SelectSqlBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Lumera::Column;
using Lumera::DeleteSqlBuilder;
using Lumera::InsertSqlBuilder;
using Lumera::SelectSqlBuilder;

TEST(ColumnTest, TermsToText)
{
    const __int64 big = -9007199254740993LL;
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {(Column("id") == 5).GetText(), "id = 5"},
        {(Column("id") == __int64{big}).GetText(), "id = -9007199254740993"},
        {(Column("name") == std::string("O'Brien")).GetText(), "name = 'O''Brien'"},
        {(Column("name") == "it's").GetText(), "name = 'it''s'"},
        {(Column("EventInstances.event_id") == Column("Events.id")).GetText(), "EventInstances.event_id = Events.id"},
        {(Column("rrule") != "").GetText(), "rrule != ''"},
        {(Column("rrule") != "a'b").GetText(), "rrule != 'a''b'"},
        {(Column("t") != std::string("a\0'", 3)).GetText(), "t != CAST(X'610027' AS TEXT)"},
        {(Column("begin") <= __int64{10}).GetText(), "begin <= 10"},
        {(Column("end") >= __int64{-3}).GetText(), "end >= -3"},
        {Column("id").In({5}).GetText(), "id = 5"},
        {Column("id").In({1, 2, 3}).GetText(), "id in (1, 2, 3)"},
        {Column("id").In({}).GetText(), "id in ()"},
        {Column("rrule").IsNotNull().GetText(), "rrule is not null"},
        {Column("title").Like("50% o'clock").GetText(), "title like '%50% o''clock%'"},
        {((Column("a") == 1) && (Column("b") == 2)).GetText(), "(a = 1) and (b = 2)"},
        {((Column("a") == 1) || (Column("b") == 2)).GetText(), "(a = 1) or (b = 2)"},
        {(((Column("a") == 1) && (Column("b") == 2)) || (Column("c") == 3)).GetText(),
         "((a = 1) and (b = 2)) or (c = 3)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(ColumnTest, CombinedTextIsStoredInTheRightHandTerm)
{
    Column left("a");
    left == 1;
    Column right("b");
    right == 2;
    Column& result = left && right;
    EXPECT_EQ(&result, &right);
    EXPECT_EQ(right.GetText(), "(a = 1) and (b = 2)");
    EXPECT_EQ(left.GetText(), "a = 1");
}

TEST(SelectSqlBuilderTest, PiecesInOrder)
{
    SelectSqlBuilder b;
    b.Select("EventInstances.*", "Events.title")
        .Select(std::string("CalendarsAccounts.visible"))
        .Distinct()
        .From("EventInstances")
        .LeftJoin("Events")
        .On(Column("EventInstances.event_id") == Column("Events.id"))
        .LeftJoin("CalendarsAccounts")
        .On(Column("CalendarsAccounts.id") == Column("Events.calendarId"))
        .Where((Column("begin") <= __int64{200}) && (Column("end") >= __int64{100}))
        .Where(std::string("hasAlarm=1"))
        .GroupBy("event_id")
        .GroupBy("begin")
        .Having("count(*) > 1")
        .OrderBy("creationTime")
        .OrderBy("begin")
        .Limit(10)
        .Offset(20);
    const std::string expected =
        "select distinct EventInstances.*, Events.title, CalendarsAccounts.visible from EventInstances"
        " left join Events on EventInstances.event_id = Events.id"
        " left join CalendarsAccounts on CalendarsAccounts.id = Events.calendarId"
        " where (begin <= 200) and (end >= 100) and hasAlarm=1"
        " group by event_id, begin having count(*) > 1 order by begin limit 10 offset 20";
    EXPECT_EQ(b.GetSql(), expected);
    EXPECT_EQ(b.GetSql(), expected);
}

TEST(SelectSqlBuilderTest, MinimalStatementAndTableList)
{
    SelectSqlBuilder b;
    b.Select("id").From("Events");
    EXPECT_EQ(b.GetSql(), "select id from Events");
    b.From("Reminders");
    EXPECT_EQ(b.GetSql(), "select id from Events, Reminders");
}

TEST(SelectSqlBuilderTest, JoinsKeepFirstPlaceAndOnNeedsAJoin)
{
    SelectSqlBuilder b;
    b.Select("*").From("EventInstances").On(Column("x") == 1);  // no join yet: nothing
    b.LeftJoin("Events").On(Column("a") == 1);
    b.LeftJoin("CalendarsAccounts");  // a clause without conditions has no " on "
    b.LeftJoin("Events").On(Column("b") == 2).On(Column("c") == 3);  // re-joined: first place, new conditions
    EXPECT_EQ(b.GetSql(),
              "select * from EventInstances left join Events on b = 2 and c = 3 left join CalendarsAccounts");

    SelectSqlBuilder custom;
    custom.Select("*").From("t").Join("inner join", "u").On(Column("u.id") == Column("t.id"));
    // Join alone does not make u the current join table.
    EXPECT_EQ(custom.GetSql(), "select * from t inner join u");
}

TEST(InsertSqlBuilderTest, InsertAndInsertOrReplace)
{
    InsertSqlBuilder plain;
    plain.Into("CalendarAlerts").AddValue("event_id", 3).AddValue("alarmTime", __int64{-1700000000000});
    EXPECT_EQ(plain.GetSql(), "insert into CalendarAlerts(event_id, alarmTime) values(3, -1700000000000)");
    EXPECT_EQ(plain.GetSql(), "insert into CalendarAlerts(event_id, alarmTime) values(3, -1700000000000)");
    EXPECT_EQ(plain.GetTable(), "CalendarAlerts");

    InsertSqlBuilder window;
    window.Into("CalendarMetaData")
        .OrReplace()
        .AddValue("minInstance", __int64{100})
        .AddValue("maxInstance", __int64{200})
        .InsertValue("id", 1);
    EXPECT_EQ(window.GetSql(),
              "insert or replace into CalendarMetaData(minInstance, maxInstance, id) values(100, 200, 1)");
}

TEST(DeleteSqlBuilderTest, DeleteWithAndWithoutConditions)
{
    DeleteSqlBuilder all;
    all.Delete().From("Events");
    EXPECT_EQ(all.GetSql(), "delete from Events");

    DeleteSqlBuilder seq;
    seq.Delete().From("sqlite_sequence ").Where(Column("name") == std::string("Events"));
    EXPECT_EQ(seq.GetSql(), "delete from sqlite_sequence  where name = 'Events'");

    DeleteSqlBuilder some;
    some.Delete().From("CalendarAlerts").Where(Column("event_id").In({1, 2})).Where(Column("state") == 0);
    EXPECT_EQ(some.GetSql(), "delete from CalendarAlerts where event_id in (1, 2) and state = 0");
    EXPECT_EQ(some.GetSql(), "delete from CalendarAlerts where event_id in (1, 2) and state = 0");

    const DeleteSqlBuilder copy(some);
    DeleteSqlBuilder again(copy);
    EXPECT_EQ(again.GetSql(), some.GetSql());
}
