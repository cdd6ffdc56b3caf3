#include "brindle/BrProcess.h"
#include "brindle/BrXMLDocument.h"
#include "brindle/DEFolders.h"
#include "brindle/DEText.h"
#include "brindle/HttpUtil.h"
#include "testsupport/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

TEST(BrXml, ReadsSchemaLikeFileWithCommentsMissingAttributesAndEmptyElements)
{
    Lumera::Test::TestEnvironment env;
    const auto file = env.Root() / "schema.xml";
    WriteFile(file, R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- leading comment -->
<database>
  <version>3</version>
  <!-- a comment between tables -->
  <table id="Events">
    <column id="id" type="INTEGER" kind="PRIMARY KEY"/>
    <column id="title"/>
    <index/>
  </table>
  <table>
  </table>
</database>)");

    BrXMLDocument doc;
    ASSERT_EQ(doc.LoadFile(file.string()), BR_XML_SUCCESS);
    BrXmlElement root = doc.FirstNode("database");
    ASSERT_FALSE(root.IsElementNull());
    EXPECT_EQ(root.FirstNode("version").Value(), "3");

    BrXmlElement table = root.FirstNode("table");
    ASSERT_FALSE(table.IsElementNull());
    EXPECT_EQ(table.FirstAttribute("id").Value(), "Events");

    BrXmlElement column = table.FirstNode("");
    EXPECT_EQ(column.FirstAttribute("kind").Value(), "PRIMARY KEY");
    column = column.NextSiblingElement("");
    EXPECT_EQ(column.FirstAttribute("id").Value(), "title");
    EXPECT_TRUE(column.FirstAttribute("type").IsAttributeNull());
    EXPECT_EQ(column.FirstAttribute("type").Value(), "");
    column = column.NextSiblingElement("");
    EXPECT_EQ(column.Name(), "index");
    EXPECT_EQ(column.Value(), "");
    EXPECT_TRUE(column.NextSiblingElement("").IsElementNull());

    BrXmlElement second = table.NextSiblingElement("");
    ASSERT_FALSE(second.IsElementNull());
    EXPECT_TRUE(second.FirstAttribute("id").IsAttributeNull());
    EXPECT_TRUE(second.FirstNode("").IsElementNull());
    EXPECT_TRUE(second.NextSiblingElement("").IsElementNull());

    // Every call on a null element or attribute answers null or empty.
    BrXmlElement none;
    EXPECT_TRUE(none.FirstNode("x").IsElementNull());
    EXPECT_TRUE(none.NextSiblingElement("").IsElementNull());
    EXPECT_EQ(none.Value(), "");
    EXPECT_TRUE(none.FirstAttribute("id").IsAttributeNull());
    EXPECT_EQ(BrXmlAttribute().Value(), "");
}

TEST(BrXml, LoadFailuresAreReported)
{
    Lumera::Test::TestEnvironment env;
    BrXMLDocument doc;
    EXPECT_NE(doc.LoadFile((env.Root() / "missing.xml").string()), BR_XML_SUCCESS);
    WriteFile(env.Root() / "bad.xml", "<database><table></database>");
    EXPECT_EQ(doc.LoadFile((env.Root() / "bad.xml").string()), BR_XML_ERROR_PARSING);
    EXPECT_TRUE(doc.FirstNode("").IsElementNull());
}

TEST(BrProcess, ResolvesBothRelativeShapesUnderTheModuleFolder)
{
    Lumera::Test::TestEnvironment env;
    std::string path;
    ASSERT_TRUE(BRPROCESS::HELPER::GetSelfFullFilePath(path, "/config/calendarDBconf.xml"));
    EXPECT_EQ(path, (env.ModuleDir() / "config" / "calendarDBconf.xml").string());

    std::wstring wide;
    ASSERT_TRUE(BRPROCESS::HELPER::GetSelfFullFilePath(wide, L"res\\drawable\\CalendarService"));
    EXPECT_EQ(DE::UnicodeToUTF8(wide), (env.ModuleDir() / "res" / "drawable" / "CalendarService").string());

    // Without the override the folder of the binary that holds the code.
    env.SetEnv("LUMERA_MODULE_DIR", std::nullopt);
    ASSERT_TRUE(BRPROCESS::HELPER::GetSelfFullFilePath(path, "/config/x.xml"));
    EXPECT_EQ(std::filesystem::path(path).parent_path().parent_path(),
              std::filesystem::canonical("/proc/self/exe").parent_path());
}

TEST(DEFolders, OverridesAndDefaults)
{
    Lumera::Test::TestEnvironment env;
    std::string path;
    ASSERT_EQ(DE::GetAppDataPath(path), 0);
    EXPECT_EQ(path, env.AppDataDir().string());
    ASSERT_EQ(DE::GetProgramDataPath(path), 0);
    EXPECT_EQ(path, env.ProgramDataDir().string());

    // An override naming a missing folder fails and leaves the text alone.
    env.SetEnv("LUMERA_APPDATA_DIR", (env.Root() / "nope").string());
    path = "kept";
    EXPECT_NE(DE::GetAppDataPath(path), 0);
    EXPECT_EQ(path, "kept");

    // The XDG default is created on demand.
    env.SetEnv("LUMERA_APPDATA_DIR", std::nullopt);
    env.SetEnv("XDG_DATA_HOME", (env.Root() / "xdg").string());
    ASSERT_EQ(DE::GetAppDataPath(path), 0);
    EXPECT_EQ(path, (env.Root() / "xdg" / "Lumera").string());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    env.SetEnv("XDG_DATA_HOME", std::nullopt);
    env.SetEnv("HOME", (env.Root() / "home").string());
    ASSERT_EQ(DE::GetAppDataPath(path), 0);
    EXPECT_EQ(path, (env.Root() / "home" / ".local" / "share" / "Lumera").string());
}

// The default folders hold the calendar and the settings: every folder made
// for them is owner-only whatever the umask; folders that were there keep
// their mode.
TEST(DEFolders, DefaultFoldersAreCreatedOwnerOnly)
{
    namespace fs = std::filesystem;
    Lumera::Test::TestEnvironment env;
    const mode_t savedMask = ::umask(022);
    env.SetEnv("LUMERA_APPDATA_DIR", std::nullopt);
    env.SetEnv("LUMERA_PROGRAMDATA_DIR", std::nullopt);
    env.SetEnv("XDG_DATA_HOME", std::nullopt);
    env.SetEnv("XDG_STATE_HOME", std::nullopt);
    const fs::path home = env.Root() / "home";
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    env.SetEnv("HOME", home.string());
    std::string appData;
    std::string programData;
    ASSERT_EQ(DE::GetAppDataPath(appData), 0);
    ASSERT_EQ(DE::GetProgramDataPath(programData), 0);
    ::umask(savedMask);
    for (const fs::path& made : {home / ".local", home / ".local" / "share", fs::path(appData),
                                home / ".local" / "state", fs::path(programData)}) {
        SCOPED_TRACE(made.string());
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    EXPECT_EQ(fs::status(home).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    // A file where a default folder belongs is refused and left alone.
    env.SetEnv("XDG_DATA_HOME", (env.Root() / "xdg").string());
    WriteFile(env.Root() / "xdg" / "Lumera", "not a folder");
    fs::permissions(env.Root() / "xdg" / "Lumera", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(DE::GetAppDataPath(appData), 0);
    EXPECT_EQ(fs::status(env.Root() / "xdg" / "Lumera").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(DEText, Utf8WideRoundTripOutsideTheBasicPlane)
{
    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // a é 中 😀 z
    const std::wstring wide = DE::UTF8ToUnicode(utf8);
    ASSERT_EQ(wide.size(), 5u);
    EXPECT_EQ(static_cast<std::uint32_t>(wide[3]), 0x1F600u);
    EXPECT_EQ(DE::UnicodeToUTF8(wide), utf8);

    const std::u16string u16 = DE::UTF8ToUTF16(utf8);
    ASSERT_EQ(u16.size(), 6u);  // the emoji is a surrogate pair
    EXPECT_EQ(DE::UTF16ToUTF8(u16), utf8);

    // Malformed input becomes U+FFFD instead of being dropped or trusted.
    EXPECT_EQ(DE::UTF8ToUnicode("x\xC3"), std::wstring(L"x\uFFFD"));
    EXPECT_EQ(DE::UTF8ToUnicode("\xED\xA0\x80"), std::wstring(L"\uFFFD\uFFFD\uFFFD"));
}

TEST(DEText, SplitKeepsEmptyPiecesAndUpperCaseIsAscii)
{
    const struct {
        std::string text;
        std::string sep;
        std::vector<std::string> pieces;
    } cases[] = {
        {"FREQ=DAILY;;COUNT=3;", ";", {"FREQ=DAILY", "", "COUNT=3", ""}},
        {"", ";", {""}},
        {"a,b", ",", {"a", "b"}},
        {"k=v=w", "=", {"k", "v", "w"}},
        {"abc", "", {"abc"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out{"stale"};
        DE::Split(c.text, c.sep, out);
        EXPECT_EQ(out, c.pieces) << c.text;
    }
    EXPECT_EQ(DE::UpperCase("freq=weekly;byday=mo,\xC3\xA9"), "FREQ=WEEKLY;BYDAY=MO,\xC3\xA9");
}

TEST(HttpUtil, RefusesAnythingButHttpsAndUsesTheReplacedTransport)
{
    int calls = 0;
    HttpUtil::SetTransport([&](const HttpUtil::Request& request, std::string& body, std::string&) {
        ++calls;
        EXPECT_EQ(request.url, "https://example.test/holiday?year=2026");
        body = "{\"ok\":1}";
        return 0;
    });
    std::string response;
    std::string error;
    for (const char* url : {"http://example.test/", "ftp://example.test/", "file:///etc/passwd", "https://",
                            "https:///path", "https://exa mple.test/", "https://example.test/\n", ""}) {
        EXPECT_EQ(HttpUtil::RequestHttpsGetDo(url, {}, response, error, true), HttpUtil::kRefusedUrl) << url;
    }
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(HttpUtil::RequestHttpsGetDo("https://example.test/holiday?year=2026", {}, response, error, true), 0);
    EXPECT_EQ(response, "{\"ok\":1}");
    EXPECT_EQ(calls, 1);

    HttpUtil::SetTransport([](const HttpUtil::Request&, std::string& body, std::string& err) {
        body = "partial";
        err = "HTTP status 503";
        return 503;
    });
    response = "before";
    EXPECT_EQ(HttpUtil::RequestHttpsGetDo("https://example.test/", {}, response, error, true), 503);
    EXPECT_EQ(response, "before");
    EXPECT_EQ(error, "HTTP status 503");
    HttpUtil::SetTransport(nullptr);
}

TEST(HttpUtil, RealTransportReportsAnUnreachableHost)
{
    // Loopback only: nothing listens on port 9 of 127.0.0.1.
    std::string response = "before";
    std::string error;
    const int rc = HttpUtil::RequestHttpsGetDo("https://127.0.0.1:9/", {}, response, error, true);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(response, "before");
    EXPECT_FALSE(error.empty());
}

TEST(DEText, Utf16LittleEndianFieldsTruncateWholeCharactersAndStopAtNul)
{
    // 39 units fit in a 40-unit field, then the NUL; the rest is zero.
    unsigned char field[80];
    std::memset(field, 0xAA, sizeof field);
    DE::UTF8ToUTF16LEField(std::string(50, 'a'), field, 40);
    EXPECT_EQ(field[0], 'a');
    EXPECT_EQ(field[1], 0);
    EXPECT_EQ(field[76], 'a');
    EXPECT_EQ(field[78], 0);
    EXPECT_EQ(field[79], 0);
    EXPECT_EQ(DE::UTF16LEFieldToUTF8(field, sizeof field), std::string(39, 'a'));

    // A pair that would be cut in half is left out whole.
    const std::string emojiLast = std::string(38, 'b') + "\xF0\x9F\x98\x80";  // 38 units + a pair
    std::memset(field, 0xAA, sizeof field);
    DE::UTF8ToUTF16LEField(emojiLast, field, 40);
    EXPECT_EQ(DE::UTF16LEFieldToUTF8(field, sizeof field), std::string(38, 'b'));
    EXPECT_EQ(field[76], 0);
    DE::UTF8ToUTF16LEField("\xE4\xB8\xAD\xF0\x9F\x98\x80", field, 40);  // 中😀
    EXPECT_EQ(field[0], 0x2D);
    EXPECT_EQ(field[1], 0x4E);
    EXPECT_EQ(DE::UTF16LEFieldToUTF8(field, sizeof field), "\xE4\xB8\xAD\xF0\x9F\x98\x80");

    // Reading stops at the end of the field when there is no NUL, and
    // ignores an odd last byte.
    const unsigned char noNul[] = {'x', 0, 'y', 0, 'z'};
    EXPECT_EQ(DE::UTF16LEFieldToUTF8(noNul, sizeof noNul), "xy");
    EXPECT_EQ(DE::UTF16LEFieldToUTF8(noNul, 0), "");

    const std::wstring wide = L"a\u00E9\U0001F600";
    EXPECT_EQ(DE::UnicodeToUTF16(wide), std::u16string(u"a\u00E9\U0001F600"));
    EXPECT_EQ(DE::UTF16ToUnicode(u"a\u00E9\U0001F600"), wide);
}

TEST(DEFolders, WindowsPathsMapUnderTheProgramDataFolder)
{
    Lumera::Test::TestEnvironment env;
    const std::string root = env.ProgramDataDir().string();
    const struct {
        std::string windows;
        bool ok;
        std::string native;
    } cases[] = {
        {"C:\\ProgramData\\Vazed\\Dravon\\DvCalendar", true, root + "/Vazed/Dravon/DvCalendar"},
        {"c:/programdata/x", true, root + "/x"},
        {"C:\\ProgramData", true, root},
        {"C:\\ProgramDataX\\y", false, ""},
        {"D:\\ProgramData\\y", false, ""},
        {"C:\\Users\\me", false, ""},
        {"/tmp/plain", true, "/tmp/plain"},
        {"relative\\sub", true, "relative/sub"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        std::string native = "kept";
        EXPECT_EQ(DE::ToNativePath(c.windows, native), c.ok);
        EXPECT_EQ(native, c.ok ? c.native : "kept");
    }
}
