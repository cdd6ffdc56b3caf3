// Outside JSON (cloud records, holiday documents) of every shape: generated
// and mutated documents must be refused or read, never crash, and a record
// read into a row holds only the cell types rows allow.
#include "common/CalendarServiceUtils.h"
#include "tandrakit/JsonNode.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// Builds random JSON from a seed, so that a failing round comes back on the next run. Object() and
// Value() call each other with a falling depth; Mutate() then damages the written text.
class JsonGenerator {
public:
    explicit JsonGenerator(unsigned seed) : random_(seed) {}

    nlohmann::json Value(int depth)
    {
        // At depth 0 only the first seven cases can be drawn, which leaves out arrays and objects
        // and ends the recursion. Object(3) thus nests at most four containers, itself included.
        switch (Pick(depth > 0 ? 9 : 7)) {
        case 0:
            return nullptr;
        case 1:
            return Pick(2) == 0;
        case 2:
            return Integer();
        case 3:
            return static_cast<std::uint64_t>(random_());
        case 4:
            return Float();
        case 5:
        case 6:
            return Text();
        case 7: {
            nlohmann::json array = nlohmann::json::array();
            for (int i = Pick(4); i > 0; --i) {
                array.push_back(Value(depth - 1));
            }
            return array;
        }
        default:
            return Object(depth - 1);
        }
    }

    nlohmann::json Object(int depth)
    {
        nlohmann::json object = nlohmann::json::object();
        for (int i = Pick(6); i > 0; --i) {
            // Names are short and can repeat, in which case the later value replaces the earlier
            // one. A name can also be empty or hold quotes and control characters.
            object[Text()] = Value(depth);
        }
        return object;
    }

    int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

    // Bytes of any value, so that a mutated document can hold anything.
    std::string Mutate(std::string text)
    {
        // Makes one to four edits, but stops when the text is empty, as the remainder by its size
        // below would divide by zero.
        for (int i = Pick(4) + 1; i > 0 && !text.empty(); --i) {
            const std::size_t at = static_cast<std::size_t>(random_()) % text.size();
            switch (Pick(3)) {
            case 0:
                text[at] = static_cast<char>(random_());
                break;
            case 1:
                text.erase(at, 1);
                break;
            default:
                // The literal has 11 characters, so Pick(11) reaches each of them but not the
                // terminating NUL.
                text.insert(at, 1, "[]{}\",:\\0e-"[Pick(11)]);
                break;
            }
        }
        return text;
    }

private:
    std::int64_t Integer()
    {
        static const std::int64_t edges[] = {0, -1, 1, INT32_MAX, INT32_MIN, INT64_MAX, INT64_MIN};
        // Half of the draws are edge values. The others are multiples of 2^20 moved down by 2^40,
        // so that some are negative: a draw of 0 gives -1099511627776.
        return Pick(2) == 0 ? edges[Pick(7)] : static_cast<std::int64_t>(random_() << 20) - (1LL << 40);
    }

    double Float()
    {
        // 9.2e18 still fits in a signed 64-bit integer, whose maximum is about 9.22e18; 9.3e18 and
        // -9.3e18 do not.
        static const double edges[] = {2.5, -2.5, 1e300, -1e300, 9.3e18, -9.3e18, 9.2e18, 0.1};
        return edges[Pick(8)];
    }

    std::string Text()
    {
        // Each piece is whole UTF-8, because dump() throws on text that is not. The count must
        // match Pick(9) below.
        static const char* pieces[] = {"a", "id", "'", "\"", "\\", "\xE4\xB8\xAD", "\x01", "", "https://x.example/p"};
        std::string text;
        for (int i = Pick(4); i > 0; --i) {
            text += pieces[Pick(9)];
        }
        if (Pick(100) == 0) {
            text.append(20000, 'x');  // a very long text
        }
        return text;
    }

    std::mt19937 random_;
};

// The integer cell a JSON number must give, worked out apart from the code
// under test: its integer part when that fits in 64 bits.
bool ExpectedInteger(const nlohmann::json& value, __int64& out)
{
    // Must come before the next test: nlohmann's is_number_integer() is true for unsigned numbers
    // too, and a value above the signed maximum would then wrap.
    if (value.is_number_unsigned()) {
        const std::uint64_t u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<__int64>::max())) {
            return false;
        }
        out = static_cast<__int64>(u);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<__int64>();
        return true;
    }
    if (value.is_number_float()) {
        // long double holds every 64-bit integer exactly.
        const long double d = std::trunc(static_cast<long double>(value.get<double>()));
        // Checked before the cast, which is undefined for a value out of range. Written as a
        // negated range so that NaN is refused as well. -2.5 was cut to -2 above and passes;
        // 9.3e18 does not.
        if (!(d >= -9223372036854775808.0L && d <= 9223372036854775807.0L)) {
            return false;
        }
        out = static_cast<__int64>(d);
        return true;
    }
    return false;
}

// What ParseJsonNodeData2Map must make of one member.
void ExpectCell(const Lumera::Row<std::any>& row, const std::string& name, const nlohmann::json& value)
{
    std::string text;
    __int64 number = 0;
    __int64 expected = 0;
    if (value.is_null()) {
        ASSERT_TRUE(row.GetValue(name, text)) << name;
        EXPECT_EQ(text, "");
    } else if (ExpectedInteger(value, expected)) {
        ASSERT_TRUE(row.GetValue(name, number)) << name;
        EXPECT_EQ(number, expected);
    } else if (value.is_string()) {
        ASSERT_TRUE(row.GetValue(name, text)) << name;
        EXPECT_EQ(text, value.get<std::string>());
    } else {
        // Left here are booleans, arrays, objects and numbers too large for 64 bits: none may
        // leave a cell.
        std::any cell;
        EXPECT_FALSE(row.GetValue(name, cell)) << name << " = " << value.dump();
    }
}

}  // namespace

TEST(JsonInput, GeneratedRecordsReadIntoRowsOfIntegersAndTexts)
{
    JsonGenerator generator(20261226);
    for (int round = 0; round < 300; ++round) {
        const nlohmann::json record = generator.Object(3);
        JsonNode node;
        ASSERT_TRUE(node.Parse(record.dump())) << round;

        Lumera::Row<std::any> row;
        ASSERT_TRUE(Lumera::CalendarServiceUtils::ParseJsonNodeData2Map(node, row));
        for (const auto& [name, value] : record.items()) {
            ExpectCell(row, name, value);
        }
        for (const std::any& cell : row.GetValues()) {
            // Integers of any size must be stored as __int64; a cell holding an int would fail
            // here.
            EXPECT_TRUE(!cell.has_value() || cell.type() == typeid(__int64) || cell.type() == typeid(std::string));
        }
        JsonNode again;
        EXPECT_TRUE(again.Parse(node.GetJsonStr()));
        // nlohmann compares numbers by value, so a positive integer generated as signed equals the
        // unsigned one the parser makes of it.
        EXPECT_EQ(again.Json(), record);
    }
}

TEST(JsonInput, MutatedDocumentsAreReadOrRefusedWithoutHarm)
{
    JsonGenerator generator(7);
    int refused = 0;
    for (int round = 0; round < 1000; ++round) {
        const std::string text = generator.Mutate(generator.Object(3).dump());
        JsonNode node;
        if (!node.Parse(text)) {
            ++refused;
            // A failed Parse must leave the node null, not half filled.
            EXPECT_TRUE(node.IsNull());
            continue;
        }
        Lumera::Row<std::any> row;
        // Edits can change the root, for instance "{" into "[", so the result must follow what the
        // node turned out to be.
        EXPECT_EQ(Lumera::CalendarServiceUtils::ParseJsonNodeData2Map(node, row), node.IsObject());
        std::vector<JsonNode> elements;
        // The result is not checked, since "a" may be missing or of any type; the call only has to
        // return.
        Lumera::CalendarServiceUtils::GetJsonVec(node, "a", elements);
        // Random bytes can break UTF-8, on which nlohmann's dump() throws by default, so whatever
        // Parse accepts must also be writable.
        EXPECT_NO_THROW(node.GetJsonStr());
    }
    // Makes sure that the edits were harsh enough for the refusal branch to run at all.
    EXPECT_GT(refused, 0);
}

TEST(JsonInput, DeepNestingIsRefusedNotAStackOverflow)
{
    // As a record member and as the text of a member read by GetJsonVec.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    JsonNode node;
    EXPECT_FALSE(node.Parse("{\"a\":" + deep + "}"));
    EXPECT_TRUE(node.IsNull());
    Lumera::Row<std::any> row;
    EXPECT_FALSE(Lumera::CalendarServiceUtils::ParseJsonNodeData2Map(node, row));

    JsonNode holder;
    // Here the brackets are a plain string to the holder; they become nesting only when GetJsonVec
    // parses that text, which needs the same limit.
    holder.AddValue("a", deep);
    std::vector<JsonNode> elements;
    EXPECT_FALSE(Lumera::CalendarServiceUtils::GetJsonVec(holder, "a", elements));

    // Up to the limit a document is read and written back; brackets inside
    // strings do not count.
    const int limit = JsonNode::kMaxDepth;
    // The innermost element is a string of 1000 brackets, an escaped quote and a brace. A depth
    // count that ignored strings, or took the escaped quote for the end of one, would go over the
    // limit.
    const std::string atLimit = std::string(static_cast<std::size_t>(limit), '[') +
                                "\"" + std::string(1000, '[') + "\\\"{\"" +
                                std::string(static_cast<std::size_t>(limit), ']');
    ASSERT_TRUE(node.Parse(atLimit));
    const JsonNode copy = node;
    EXPECT_EQ(copy.GetJsonStr(), atLimit);
    // One more pair of brackets makes limit + 1 levels, the first depth to be refused.
    EXPECT_FALSE(node.Parse("[" + atLimit + "]"));
}
