#include "storage/Row.h"
#include "storage/RowSet.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <thread>
#include <vector>

using Lumera::Row;
using Lumera::RowSet;

namespace {

std::vector<std::string> Names(const Row<std::any>& row)
{
    std::vector<std::string> names;
    for (const auto& [name, position] : row.GetColumnMap()) {
        names.push_back(name);
    }
    return names;
}

}  // namespace

TEST(RowTest, NewNamesTakeLargestPositionPlusOneAndIterateByName)
{
    Row<std::any> row;
    EXPECT_TRUE(row.Set("b", 0));  // an int literal stores an integer
    EXPECT_TRUE(row.Set("a", "text"));
    EXPECT_EQ(row.GetColumnMap().at("b"), 0);
    EXPECT_EQ(row.GetColumnMap().at("a"), 1);
    EXPECT_EQ(Names(row), (std::vector<std::string>{"a", "b"}));

    __int64 b = -1;
    ASSERT_TRUE(row.GetValue("b", b));
    EXPECT_EQ(b, 0);
    EXPECT_EQ(row.GetValues().at(0).type(), typeid(__int64));
}

TEST(RowTest, SetOverwritesInPlaceEvenWithAnotherType)
{
    Row<std::any> row;
    row.Set("x", __int64{5});
    row.Set("y", std::string("keep"));
    row.Set("x", std::string("now text"));
    EXPECT_EQ(row.GetColumnMap().at("x"), 0);
    EXPECT_EQ(row.GetValues().size(), 2u);
    std::string text;
    ASSERT_TRUE(row.GetValue("x", text));
    EXPECT_EQ(text, "now text");
}

TEST(RowTest, TypedGettersNeverConvert)
{
    Row<std::any> row;
    row.Set("n", __int64{5});
    row.Set("s", "5");

    std::string text = "untouched";
    EXPECT_FALSE(row.GetValue("n", text));
    EXPECT_EQ(text, "untouched");
    __int64 value = 42;
    EXPECT_FALSE(row.GetValue("s", value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(row.GetValue("missing", value));

    std::any any;
    ASSERT_TRUE(row.GetValue("s", any));
    EXPECT_EQ(std::any_cast<std::string>(any), "5");
}

TEST(RowTest, CellsAreOnlyInt64OrText)
{
    Row<std::any> row;
    EXPECT_FALSE(row.Set("t", static_cast<const char*>(nullptr)));
    EXPECT_TRUE(row.GetColumnMap().empty());

    row.Set("i", std::any(7));                          // an int inside std::any
    row.Set("c", std::any(static_cast<const char*>("c")));  // a C text inside std::any
    row.Set("u", 9u);
    row.Set("ll", 10LL);
    __int64 v = 0;
    EXPECT_TRUE(row.GetValue("i", v));
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(row.GetValue("u", v));
    EXPECT_EQ(v, 9);
    EXPECT_TRUE(row.GetValue("ll", v));
    EXPECT_EQ(v, 10);
    std::string s;
    EXPECT_TRUE(row.GetValue("c", s));
    EXPECT_EQ(s, "c");
    EXPECT_FALSE(row.Set("n", std::any(static_cast<const char*>(nullptr))));
}

TEST(RowTest, RemoveKeepsSlotsAndOtherPositions)
{
    Row<std::any> row;
    row.Set("a", 1);
    row.Set("b", 2);
    row.Set("c", 3);

    EXPECT_FALSE(row.Remove("zzz"));
    ASSERT_TRUE(row.Remove("b"));
    __int64 v = 0;
    std::any any;
    EXPECT_FALSE(row.GetValue("b", v));
    EXPECT_FALSE(row.GetValue("b", any));
    EXPECT_EQ(row.GetColumnMap().count("b"), 0u);
    EXPECT_EQ(row.GetValues().size(), 3u);
    EXPECT_EQ(row.GetColumnMap().at("a"), 0);
    EXPECT_EQ(row.GetColumnMap().at("c"), 2);

    // A hole (b's slot 1) is never reused: the largest position counts.
    row.Set("d", 4);
    EXPECT_EQ(row.GetColumnMap().at("d"), 3);

    // Removing the largest position and adding a name reuses that slot.
    row.Remove("d");
    row.Set("e", 5);
    EXPECT_EQ(row.GetColumnMap().at("e"), 3);
    EXPECT_EQ(row.GetValues().size(), 4u);
    EXPECT_TRUE(row.GetValue("e", v));
    EXPECT_EQ(v, 5);
}

TEST(RowTest, TypedViewsMapOnlyTheirOwnType)
{
    Row<std::any> row;
    row.Set("title", "meeting");
    row.Set("id", 7);
    row.Set("note", "x");
    row.Remove("note");

    const Row<__int64> ints(row);
    const Row<std::string> texts(row);
    EXPECT_EQ(ints.GetColumnMap(), (std::map<std::string, int>{{"id", 1}}));
    EXPECT_EQ(texts.GetColumnMap(), (std::map<std::string, int>{{"title", 0}}));

    __int64 id = 0;
    EXPECT_TRUE(ints.GetValue("id", id));
    EXPECT_EQ(id, 7);
    EXPECT_FALSE(ints.GetValue("title", id));
    std::string title;
    EXPECT_TRUE(texts.GetValue("title", title));
    EXPECT_EQ(title, "meeting");
    EXPECT_FALSE(texts.GetValue("id", title));
    EXPECT_FALSE(texts.GetValue("note", title));
}

TEST(RowSetTest, FirstRowGivesTheMapAndLaterRowsKeepTheirOwn)
{
    Row<std::any> first;
    first.Set("id", 1);
    Row<std::any> second;
    second.Set("title", "t");
    second.Set("id", 2);

    RowSet<std::any> set;
    EXPECT_TRUE(set.AddRow(first));
    EXPECT_TRUE(set.AddRow(second));
    EXPECT_EQ(set.GetSetSize(), 2);
    EXPECT_EQ(set.GetColumnMap(), first.GetColumnMap());

    std::string title;
    EXPECT_TRUE(set.GetValue("title", 1, title));
    EXPECT_FALSE(set.GetValue("title", 0, title));
    EXPECT_FALSE(set.GetValue("title", 2, title));

    EXPECT_TRUE(set.SetValue("InsertRes4DvDb", 1, 1));
    EXPECT_FALSE(set.SetValue("InsertRes4DvDb", 5, 1));
    EXPECT_EQ(set.GetColumnMap().at("InsertRes4DvDb"), 1);
}

TEST(RowSetTest, IndexesOutOfRangeChangeNothing)
{
    RowSet<std::any> set;
    Row<std::any> row;
    row.Set("id", 1);
    set.AddRow(row);
    row.Set("id", 2);
    set.AddRow(row);

    Row<std::any> out;
    out.Set("mark", 9);
    for (const int bad : {-1, 2}) {
        EXPECT_FALSE(set.GetRow(bad, out));
        EXPECT_EQ(out.GetColumnMap().count("mark"), 1u);
        set.RemoveRow(bad);
        EXPECT_EQ(set.GetSetSize(), 2);
    }
    set.RemoveRow(0);
    ASSERT_EQ(set.GetSetSize(), 1);
    ASSERT_TRUE(set.GetRow(0, out));
    __int64 id = 0;
    EXPECT_TRUE(out.GetValue("id", id));
    EXPECT_EQ(id, 2);
}

TEST(RowSetTest, ColumnValuesSkipRowsWithoutAnInteger)
{
    RowSet<std::any> set;
    std::vector<__int64> out{99};
    EXPECT_FALSE(set.GetColumnValues("id", out));
    EXPECT_TRUE(out.empty());

    Row<std::any> text;
    text.Set("id", "not a number");
    Row<std::any> none;
    none.Set("other", 1);
    Row<std::any> three;
    three.Set("id", 3);
    set.AddRow(text);
    set.AddRow(none);
    EXPECT_FALSE(set.GetColumnValues("id", out));
    set.AddRow(three);
    set.AddRow(three);
    EXPECT_TRUE(set.GetColumnValues("id", out));
    EXPECT_EQ(out, (std::vector<__int64>{3, 3}));
}

TEST(RowTest, CopiesAreIndependent)
{
    Row<std::any> original;
    original.Set("a", 1);
    original.Set("b", "x");
    Row<std::any> copy(original);
    copy.Set("c", 3);
    copy.Remove("a");
    copy.Set("b", "changed");
    EXPECT_EQ(original.GetColumnMap(), (std::map<std::string, int>{{"a", 0}, {"b", 1}}));
    EXPECT_EQ(copy.GetColumnMap(), (std::map<std::string, int>{{"b", 1}, {"c", 2}}));
    std::string b;
    EXPECT_TRUE(original.GetValue("b", b));
    EXPECT_EQ(b, "x");
}

TEST(RowSetTest, SetValueOverRowsOfOneShapeMatchesPlainSet)
{
    Row<std::any> shape;
    shape.Set("z", 1);
    shape.Set("a", "t");
    Row<std::any> other;
    other.Set("q", 2);
    RowSet<std::any> memoised;
    RowSet<std::any> plain;
    for (const Row<std::any>* row : {&shape, &shape, &other, &shape}) {
        memoised.AddRow(*row);
        plain.AddRow(*row);
    }
    Row<std::any>::SetMemo memo;
    for (int i = 0; i < memoised.GetSetSize(); ++i) {
        EXPECT_TRUE(memoised.SetValue("InsertRes4DvDb", i, i, memo));
        EXPECT_TRUE(plain.SetValue("InsertRes4DvDb", i, i));
    }
    for (int i = 0; i < plain.GetSetSize(); ++i) {
        Row<std::any> a;
        Row<std::any> b;
        memoised.GetRow(i, a);
        plain.GetRow(i, b);
        EXPECT_EQ(a.GetColumnMap(), b.GetColumnMap()) << i;
        __int64 cell = -1;
        EXPECT_TRUE(a.GetValue("InsertRes4DvDb", cell));
        EXPECT_EQ(cell, i);
    }
    Row<std::any> first;
    memoised.GetRow(0, first);
    first.Set("new", 5);  // a row sharing its map with others changes only itself
    Row<std::any> second;
    memoised.GetRow(1, second);
    EXPECT_EQ(second.GetColumnMap().count("new"), 0u);
}

// A copy read and dropped on another thread (a change subscriber handing its
// row on) while this thread changes its own copy: the copies share their
// column map until one changes, and the change must not race the reader.
// Run under ThreadSanitizer to see a race.
TEST(RowTest, CopiesHandedToAnotherThreadDoNotRace)
{
    for (int round = 0; round < 200; ++round) {
        Row<std::any> row;
        row.Set("id", round);
        row.Set("title", "Meeting");
        Row<std::any> handed = row;
        __int64 seen = -1;
        std::thread reader([copy = std::move(handed), &seen]() mutable {
            copy.GetValue("id", seen);
            Row<std::any> dropped = std::move(copy);
        });
        row.Set("begin", 1);  // a new name changes the map
        row.Remove("title");
        reader.join();
        EXPECT_EQ(seen, round);
        EXPECT_EQ(Names(row), (std::vector<std::string>{"begin", "id"}));
    }
}
