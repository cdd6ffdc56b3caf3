#include "tandrakit/JsonNode.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

JsonNode Doc(const std::string& text)
{
    JsonNode node;
    EXPECT_TRUE(node.Parse(text)) << text;
    return node;
}

}  // namespace

TEST(JsonNode, TypedMemberReads)
{
    const JsonNode doc = Doc(R"({"frac":7.9,"neg":-7.9,"t":true,"f":false,"text":"7","big":1e300,
        "i64max":9223372036854775807,"u64":18446744073709551615,"intmax":2147483647,"over":2147483648,
        "null":null,"arr":[1],"obj":{}})");
    const struct {
        const char* key;
        bool intOk;
        int intValue;
        bool i64Ok;
        __int64 i64Value;
    } cases[] = {
        {"frac", true, 7, true, 7},
        {"neg", true, -7, true, -7},
        {"t", true, 1, false, 0},
        {"f", true, 0, false, 0},
        {"text", false, 0, false, 0},
        {"big", false, 0, false, 0},
        {"i64max", false, 0, true, std::numeric_limits<__int64>::max()},
        {"u64", false, 0, false, 0},
        {"intmax", true, 2147483647, true, 2147483647},
        {"over", false, 0, true, 2147483648LL},
        {"null", false, 0, false, 0},
        {"arr", false, 0, false, 0},
        {"obj", false, 0, false, 0},
        {"missing", false, 0, false, 0},
    };
    for (const auto& c : cases) {
        int i = -99;
        EXPECT_EQ(doc.GetValue<int>(c.key, i), c.intOk) << c.key;
        EXPECT_EQ(i, c.intOk ? c.intValue : -99) << c.key;
        __int64 l = -99;
        EXPECT_EQ(doc.GetValue<__int64>(c.key, l), c.i64Ok) << c.key;
        EXPECT_EQ(l, c.i64Ok ? c.i64Value : -99) << c.key;
    }

    std::string s = "untouched";
    EXPECT_TRUE(doc.GetValue<std::string>("text", s));
    EXPECT_EQ(s, "7");
    s = "untouched";
    EXPECT_FALSE(doc.GetValue<std::string>("frac", s));
    EXPECT_FALSE(doc.GetValue<std::string>("null", s));
    EXPECT_EQ(s, "untouched");

    // Keyed reads on a node that is no object fail quietly.
    int i = 5;
    EXPECT_FALSE(Doc("[1,2]").GetValue<int>("0", i));
    EXPECT_FALSE(JsonNode().GetValue<int>("x", i));
    EXPECT_EQ(i, 5);
}

TEST(JsonNode, NonFiniteNumbersNeverConvert)
{
    JsonNode node(nlohmann::json::object({{"nan", std::numeric_limits<double>::quiet_NaN()},
                                          {"inf", std::numeric_limits<double>::infinity()},
                                          {"edge", 9223372036854775808.0}}));
    for (const char* key : {"nan", "inf", "edge"}) {
        int i = 3;
        __int64 l = 3;
        EXPECT_FALSE(node.GetValue<int>(key, i)) << key;
        EXPECT_FALSE(node.GetValue<__int64>(key, l)) << key;
        EXPECT_EQ(i + l, 6);
    }
}

TEST(JsonNode, VectorReadsKeepWhatTheyReadBeforeAFailure)
{
    const JsonNode doc = Doc(R"({"mixed":["a",1,"b"],"texts":["x","y"],"nums":[1,2.5,"3"],"notarr":"a"})");
    std::vector<std::string> texts{"old"};
    EXPECT_FALSE(doc.GetValue<std::vector<std::string>>("mixed", texts));
    EXPECT_EQ(texts, std::vector<std::string>{"a"});
    EXPECT_TRUE(doc.GetValue<std::vector<std::string>>("texts", texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(doc.GetValue<std::vector<std::string>>("notarr", texts));
    EXPECT_TRUE(texts.empty());

    std::vector<__int64> nums{9};
    EXPECT_FALSE(doc.GetValue<std::vector<__int64>>("nums", nums));
    EXPECT_EQ(nums, (std::vector<__int64>{1, 2}));

    // The key-less form appends to what the output held.
    std::vector<__int64> appended{9};
    EXPECT_TRUE(Doc("[1,2]").GetValue<std::vector<__int64>>(appended));
    EXPECT_EQ(appended, (std::vector<__int64>{9, 1, 2}));
    EXPECT_FALSE(Doc("[3,\"x\",4]").GetValue<std::vector<__int64>>(appended));
    EXPECT_EQ(appended, (std::vector<__int64>{9, 1, 2, 3}));
    EXPECT_FALSE(Doc("{}").GetValue<std::vector<__int64>>(appended));
}

TEST(JsonNode, MapReads)
{
    using IntMap = std::map<std::string, __int64>;
    using RawMap = std::map<std::string, nlohmann::json>;
    IntMap ints{{"keep", 1}};
    EXPECT_FALSE(Doc(R"({"a":1,"b":"x"})").GetValue<IntMap>(ints));
    EXPECT_EQ(ints.size(), 1u);
    EXPECT_TRUE(Doc(R"({"a":1,"b":2.7})").GetValue<IntMap>(ints));
    EXPECT_EQ(ints, (IntMap{{"a", 1}, {"b", 2}}));

    RawMap raw;
    EXPECT_FALSE(Doc("[1]").GetValue<RawMap>(raw));
    EXPECT_TRUE(Doc(R"({"z":null,"a":[1]})").GetValue<RawMap>(raw));
    EXPECT_EQ(raw.begin()->first, "a");

    std::map<std::string, JsonNode> nodes;
    EXPECT_TRUE(Doc(R"({"b":{"x":1},"a":2})").GetValue(nodes));
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes["b"].GetJsonStr(), R"({"x":1})");
    std::vector<JsonNode> elements;
    EXPECT_TRUE(Doc(R"([{"x":1},2])").GetValue(elements));
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].GetJsonStr(), "2");
    EXPECT_FALSE(Doc("{}").GetValue(elements));
}

TEST(JsonNode, WritesCompactSortedTextWhateverTheOrderOfSetting)
{
    JsonNode node;
    node.AddValue("zeta", std::string("z"));
    node.AddValue("Alpha", 1);
    node.AddValue<__int64>("beta", 9007199254740993LL);
    node.AddValue("empty", "");
    node.AddValue("nothing", nullptr);
    char field[9] = "calendar";
    node.AddValue("field", field);
    node.AddValue("ids", std::vector<__int64>{3, 1});
    node.AddValue("none", std::vector<__int64>{});
    JsonNode child;
    child.AddValue("b", 2);
    child.AddValue("a", 1);
    node.AddValue("child", child);
    node.AddValue("list", std::vector<JsonNode>{child, JsonNode()});
    node.AddValue("zeta", std::string("replaced"));
    EXPECT_EQ(node.GetJsonStr(),
              R"({"Alpha":1,"beta":9007199254740993,"child":{"a":1,"b":2},"empty":"","field":"calendar",)"
              R"("ids":[3,1],"list":[{"a":1,"b":2},null],"none":[],"nothing":null,"zeta":"replaced"})");

    JsonNode array;
    array.AddValue<__int64>(5);
    array.AddValue(child);
    EXPECT_EQ(array.GetJsonStr(), R"([5,{"a":1,"b":2}])");

    // Keyed setters on an array are the caller's error and throw.
    EXPECT_THROW(array.AddValue("k", 1), nlohmann::json::type_error);

    // Invalid UTF-8 never throws on output.
    JsonNode bad;
    bad.AddValue("t", std::string("a\xFF"));
    EXPECT_EQ(bad.GetJsonStr(), "{\"t\":\"a\xEF\xBF\xBD\"}");
}

TEST(JsonNode, FailedParseLeavesNoValue)
{
    JsonNode node = Doc(R"({"a":1})");
    EXPECT_FALSE(node.Parse("{\"a\":"));
    EXPECT_TRUE(node.IsNull());
    EXPECT_EQ(node.GetJsonStr(), "null");
    EXPECT_FALSE(node.Parse("1 2"));
    EXPECT_FALSE(node.Parse(""));
    EXPECT_TRUE(node.Parse("  [1]  "));
    EXPECT_TRUE(node.IsArray());
}
