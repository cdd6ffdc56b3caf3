/*
 * Checks the logging macros through an appender that keeps the finished lines in memory: the text,
 * the function name added in parentheses, the level test and the handling of exceptions.
 */
#include "logging/CapturingAppender.h"
#include "logging/Logging.h"

#include <gtest/gtest.h>

#include <string>

namespace Lumera::Sample {
struct Widget {
    static std::string Name(int) { LOG_WARN("[Sample] wide " << std::wstring(L"\u00e9t\u00e9") << " n=" << 7); return {}; }
};
}  // namespace Lumera::Sample

TEST(Logging, AppendsQualifiedFunctionAndConvertsWideText)
{
    auto capture = Lumera::Logging::CapturingAppender::Install();
    Lumera::Sample::Widget::Name(1);
    const auto lines = capture->Lines();
    ASSERT_EQ(lines.size(), 1u);
    // U+00E9 is one wide character and becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(lines[0], "[Sample] wide \xC3\xA9t\xC3\xA9 n=7(Lumera::Sample::Widget::Name)");
}

TEST(Logging, QualifiedFunctionNames)
{
    using Lumera::Logging::QualifiedFunctionName;
    // The signatures put spaces, parentheses and template brackets where a simple search would cut
    // wrongly: in the return type, in operator() and in the trailing [with T = int].
    const struct {
        const char* pretty;
        const char* name;
    } cases[] = {
        {"bool Lumera::DataManager::Insert(const string&, Lumera::Row<std::any>&)", "Lumera::DataManager::Insert"},
        {"std::function<void(int)> Lumera::X::Make(int)", "Lumera::X::Make"},
        {"Lumera::DataManager::DataManager()", "Lumera::DataManager::DataManager"},
        {"static std::map<int, int> Lumera::A<T>::B() [with T = int]", "Lumera::A<T>::B"},
        {"void Lumera::X::operator()(int)", "Lumera::X::operator()"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QualifiedFunctionName(c.pretty), c.name) << c.pretty;
    }
}

TEST(Logging, LevelTestSkipsComposition)
{
    auto capture = Lumera::Logging::CapturingAppender::Install();
    GetLogger().setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    int evaluated = 0;
    auto count = [&]() { ++evaluated; return 1; };
    // The level is tested before the streamed expression is evaluated, so count() does not run and
    // evaluated stays 0.
    LOG_DEBUG("x" << count());
    EXPECT_EQ(evaluated, 0);
    LOG_ERROR("y" << count());
    EXPECT_EQ(evaluated, 1);
    EXPECT_TRUE(capture->Contains("y1("));
}

TEST(Logging, ThrowingStatementIsSwallowed)
{
    auto capture = Lumera::Logging::CapturingAppender::Install();
    auto boom = []() -> int { throw std::runtime_error("boom"); };
    EXPECT_NO_THROW(LOG_WARN("z" << boom()));
    // The exception ends the statement midway, and the "z" already streamed is not logged as a
    // partial line.
    EXPECT_FALSE(capture->Contains("z"));
}
