#include "HostSession.h"

#include "FolderCloudWriter.h"
#include "HostClock.h"
#include "HostPeers.h"
#include "LocalTime.h"
#include "ServiceLoader.h"

#include <messaging/MessageIds.h>

#include <log4cplus/fileappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>

namespace LumeraHost {

namespace fs = std::filesystem;
namespace Ids = Lumera::MessageIds;

namespace {

constexpr std::chrono::seconds kReplyTimeout{15};
constexpr std::chrono::milliseconds kPollStep{100};

std::atomic<bool> g_interrupted{false};

void OnInterrupt(int)
{
    g_interrupted.store(true);
}

std::string DefaultDataDir()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && *xdg == '/') {
        return std::string(xdg) + "/Lumera";
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/.local/share/Lumera" : std::string();
}

bool MakePrivateFolder(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        return false;
    }
    ::chmod(folder.c_str(), 0700);
    return true;
}

std::string ProgramFolder()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// The service logs to the logger "Lumera"; giving it an appender before the
// service is loaded makes the service's logging take this file.
bool LogToFile(const std::string& path)
{
    if (std::getenv("LUMERA_LOG_CONFIG") != nullptr) {
        return false;
    }
    log4cplus::initialize();
    log4cplus::Logger logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("Lumera"));
    log4cplus::SharedAppenderPtr file(new log4cplus::FileAppender(path, std::ios_base::app));
    file->setLayout(std::make_unique<log4cplus::PatternLayout>("%D{%Y-%m-%d %H:%M:%S.%q} %-5p [%t] %m (%b:%L)%n"));
    logger.addAppender(file);
    logger.setLogLevel(log4cplus::WARN_LOG_LEVEL);
    return true;
}

}  // namespace

HostSession::HostSession(HostOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err)
{
}

HostSession::~HostSession()
{
    // The service goes before the peers it talks to.
    service_.reset();
    peers_.reset();
}

void HostSession::Say(const std::string& line)
{
    out_ << line << "\n" << std::flush;
}

bool HostSession::Fail(const std::string& message)
{
    err_ << "lumera-host: " << message << "\n" << std::flush;
    return false;
}

int HostSession::Run()
{
    if (options_.haveClock) {
        HostClock::StartAt(options_.clockMillis);
    }
    startMillis_ = HostClock::NowMillis();
    if (!PrepareFolders() || !PrepareCloud()) {
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    // The peers join the bus first: the service greets the UI as it starts.
    peers_ = std::make_unique<HostPeers>(inbox_);
    service_ = std::make_unique<ServiceLoader>();
    const std::string library =
        options_.libraryFile.empty() ? ServiceLoader::DefaultLibraryPath() : options_.libraryFile;
    std::string error;
    if (!service_->Load(library, error)) {
        Fail(error);
        return 1;
    }
    Say("Service loaded from " + library + " and started");
    bool ok = WaitFor(Ids::kMsgServiceStatus, 1, std::chrono::steady_clock::now() + kReplyTimeout);
    if (!ok) {
        Fail("the service did not announce itself to the UI");
    }
    ok = ok && Sync() && QueryCalendar();
    if (ok) {
        Watch();
    }
    const bool unloaded = Unload();
    if (!logFile_.empty()) {
        Say("The service's log: " + logFile_);
    }
    return ok && unloaded ? 0 : 1;
}

bool HostSession::PrepareFolders()
{
    dataDir_ = options_.dataDir.empty() ? DefaultDataDir() : options_.dataDir;
    if (dataDir_.empty()) {
        return Fail("no data folder: HOME is not set; give one with --data DIR");
    }
    std::error_code ec;
    dataDir_ = fs::absolute(dataDir_, ec).lexically_normal().string();
    const fs::path root(dataDir_);
    if (fs::exists(root, ec) && !fs::is_directory(root, ec)) {
        return Fail("the data folder " + dataDir_ + " is not a folder");
    }
    for (const fs::path& folder : {root, root / "appdata", root / "programdata"}) {
        if (!MakePrivateFolder(folder)) {
            return Fail("cannot create the folder " + folder.string());
        }
    }
    cloudDir_ = options_.cloudDir.empty() ? (root / "cloud").string()
                                          : fs::absolute(options_.cloudDir, ec).lexically_normal().string();
    // Set before the service or any other thread exists.
    ::setenv("LUMERA_APPDATA_DIR", (root / "appdata").c_str(), 1);
    ::setenv("LUMERA_PROGRAMDATA_DIR", (root / "programdata").c_str(), 1);
    ::setenv("LUMERA_REGISTRY_FILE", (root / "registry.json").c_str(), 1);
    ::setenv("LUMERA_CLOUD_DIR", cloudDir_.c_str(), 1);
    logFile_ = (root / "lumera-host.log").string();
    if (!LogToFile(logFile_)) {
        logFile_.clear();
    }
    Say("Data folder " + dataDir_ + "; times are shown in " + LocalTime::ZoneName() + ", now " +
        LocalTime::Format(startMillis_, "%Y-%m-%d %H:%M:%S"));
    return true;
}

bool HostSession::PrepareCloud()
{
    FolderCloudWriter cloud(cloudDir_);
    std::string error;
    if (options_.cloudDir.empty()) {
        if (!MakePrivateFolder(cloudDir_)) {
            return Fail("cannot create the folder cloud " + cloudDir_);
        }
        if (!cloud.HasRecords()) {
            const std::string sample = options_.sampleFile.empty()
                                           ? ProgramFolder() + "/sample/sample-calendar.json"
                                           : options_.sampleFile;
            FolderCloudWriter::Counts written;
            std::vector<std::string> refused;
            if (!cloud.WriteSample(sample, written, refused, error)) {
                return Fail(error);
            }
            Say("Folder cloud " + cloudDir_ + ": wrote " + std::to_string(written.accounts) + " account(s) and " +
                std::to_string(written.events) + " event(s) from " + sample + ", wall-clock times placed in " +
                LocalTime::ZoneName());
            if (!refused.empty()) {
                Say("  records left out:");
                for (const auto& line : refused) {
                    Say("    " + line);
                }
            }
        } else if (!options_.sampleFile.empty()) {
            return Fail("--sample " + options_.sampleFile + " is not used: the folder cloud " + cloudDir_ +
                        " already holds the records of an earlier run (give a new --data folder to start afresh)");
        } else {
            Say("Folder cloud " + cloudDir_ + ": the records of an earlier run");
        }
    }
    FolderCloudWriter::Counts counts;
    if (!cloud.Check(counts, error)) {
        return Fail(error);
    }
    Say("Folder cloud " + cloudDir_ + " holds " + std::to_string(counts.accounts) + " account(s) and " +
        std::to_string(counts.events) + " event(s)");
    return true;
}

void HostSession::Handle(PeerMessage message)
{
    ++counts_[message.msgId];
    if (message.msgId == Ids::kMsgToGlintboard) {
        std::vector<std::string> lines;
        board_.Apply(message.payload, lines);
        for (const auto& line : lines) {
            Say("Notification centre: " + line);
        }
        return;
    }
    latest_[message.msgId] = std::move(message.payload);
}

bool HostSession::WaitFor(int msgId, std::size_t count, Deadline deadline)
{
    while (counts_[msgId] < count) {
        PeerMessage message;
        if (g_interrupted.load() || !inbox_.Pop(message, deadline)) {
            return false;
        }
        Handle(std::move(message));
    }
    return true;
}

void HostSession::Drain(Deadline deadline)
{
    PeerMessage message;
    while (inbox_.Pop(message, deadline)) {
        Handle(std::move(message));
    }
}

bool HostSession::SyncOnce()
{
    const std::size_t ends = counts_[Ids::kMsgSyncEventEnd];
    const std::size_t changes = counts_[Ids::kMsgEventsChanged];
    peers_->PostFromUi(Ids::kMsgCloudSyncRequest, "0");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.syncTimeoutSeconds);
    if (!WaitFor(Ids::kMsgSyncEventEnd, ends + 1, deadline)) {
        return Fail("no sync end came within " + std::to_string(options_.syncTimeoutSeconds) +
                    " s (the service's log " + logFile_ + " tells why)");
    }
    const std::string code = latest_[Ids::kMsgSyncEventEnd];
    Say("UI: sync ended with code " + code +
        (code == "0" ? " (every record taken)" : " (the service refused a record; see its log)") +
        "; the service said " + std::to_string(counts_[Ids::kMsgEventsChanged] - changes) +
        " time(s) that events changed");
    return true;
}

bool HostSession::Sync()
{
    // As the UI does when the user turns cloud sync on and asks for a sync.
    peers_->PostFromUi(Ids::kMsgSetCloudSyncSwitch, "1");
    Say("UI: cloud sync turned on, sync requested");
    if (!SyncOnce()) {
        return false;
    }
    if (!options_.cloudDir.empty()) {
        return true;
    }
    // The host's reminder goes in once the calendar is synced, so that it
    // comes due the given time after the sync, however long that took.
    const std::int64_t alarm =
        HostClock::NowMillis() + static_cast<std::int64_t>(options_.remindInSeconds) * 1000;
    std::string error;
    if (!FolderCloudWriter(cloudDir_).WriteReminder(alarm, error)) {
        return Fail(error);
    }
    Say("Added a reminder due at " + LocalTime::Format(alarm, "%H:%M:%S") +
        " (event \"Lumera host reminder\"), sync requested");
    return SyncOnce();
}

bool HostSession::QueryCalendar()
{
    const LocalDate today = LocalTime::DateOf(HostClock::NowMillis());
    const std::int64_t first = LocalTime::Midnight({today.year, today.month, 1});
    const std::int64_t last =
        LocalTime::Midnight({today.year, today.month, LocalTime::DaysInMonth(today.year, today.month)});
    const std::int64_t todayStart = LocalTime::Midnight(today);

    const std::size_t briefs = counts_[Ids::kMsgBriefReply];
    const std::size_t details = counts_[Ids::kMsgDetailReply];
    const std::size_t workFree = counts_[Ids::kMsgWorkFreeDay];
    peers_->PostFromUi(Ids::kMsgBriefQuery,
                       "{\"startDate\":" + std::to_string(first) + ",\"endDate\":" + std::to_string(last) + "}");
    peers_->PostFromUi(Ids::kMsgDetailQuery, std::string("[").append(std::to_string(todayStart)).append("]"));
    const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
    // The detail reply comes last: the working days follow the brief reply
    // on the same delivery thread.
    if (!WaitFor(Ids::kMsgBriefReply, briefs + 1, deadline) || !WaitFor(Ids::kMsgDetailReply, details + 1, deadline)) {
        return Fail("the service did not answer the UI's month and day queries");
    }
    std::vector<std::int64_t> marked;
    if (!CalendarReport::ReadBrief(latest_[Ids::kMsgBriefReply], marked)) {
        return Fail("the service's month reply is not a list of days: " + latest_[Ids::kMsgBriefReply].substr(0, 200));
    }
    std::vector<CalendarReport::DayEvent> events;
    if (!CalendarReport::ReadDetail(latest_[Ids::kMsgDetailReply], events)) {
        return Fail("the service's day reply is not a list of days: " + latest_[Ids::kMsgDetailReply].substr(0, 200));
    }
    std::optional<std::vector<std::int64_t>> workDays;
    std::optional<std::vector<std::int64_t>> freeDays;
    if (counts_[Ids::kMsgWorkFreeDay] > workFree) {
        workDays.emplace();
        freeDays.emplace();
        if (!CalendarReport::ReadWorkFreeDays(latest_[Ids::kMsgWorkFreeDay], *workDays, *freeDays)) {
            workDays.reset();
            freeDays.reset();
        }
    }
    out_ << "\n" << CalendarReport::FormatMonth(today.year, today.month, marked) << "\n"
         << CalendarReport::FormatWorkFreeDays(today.year, workDays, freeDays) << "\n"
         << CalendarReport::FormatDay(today, events) << "\n" << std::flush;
    if (!options_.daySvgFile.empty()) {
        std::ofstream svg(options_.daySvgFile, std::ios::binary | std::ios::trunc);
        svg << CalendarReport::DaySvg(today, events);
        if (!svg.flush()) {
            return Fail("cannot write the day view to " + options_.daySvgFile);
        }
        Say("Day view written to " + options_.daySvgFile);
    }
    return true;
}

bool HostSession::Command(const std::string& line)
{
    std::istringstream words(line);
    std::string verb;
    int number = 0;
    if (!(words >> verb)) {
        return true;
    }
    if (verb == "q") {
        return false;
    }
    std::string response;
    std::string error;
    bool ok = false;
    std::string done;
    if (verb == "c") {
        response = NotificationBoard::RespondClearAll();
        ok = true;
        done = "cleared every reminder";
    } else if ((verb == "r" || verb == "j" || verb == "x") && (words >> number)) {
        const auto answer = verb == "r"   ? NotificationBoard::Answer::RemindAgain
                            : verb == "j" ? NotificationBoard::Answer::JoinMeeting
                                          : NotificationBoard::Answer::Dismiss;
        ok = board_.Respond(number, answer, response, error);
        done = std::string(verb == "r"   ? "asked to be reminded again in 5 minutes"
                           : verb == "j" ? "joined the meeting"
                                         : "dismissed") +
               " [" + std::to_string(number) + "]";
    } else {
        error = "commands: r N (remind again), j N (join meeting), x N (dismiss), c (clear all), q (quit)";
    }
    if (!ok) {
        Say("Keyboard: " + error);
        return true;
    }
    peers_->PostFromNotificationCentre(Ids::kMsgNotificationResponse, response);
    Say("Notification centre: " + done);
    return true;
}

void HostSession::Watch()
{
    if (options_.watchSeconds <= 0) {
        return;
    }
    Say("Watching for " + std::to_string(options_.watchSeconds) +
        " s; answer a reminder with r N (remind again), j N (join meeting), x N (dismiss), c (clear all), q (quit)");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options_.watchSeconds);
    bool keyboard = true;
    std::string pending;
    while (!g_interrupted.load() && std::chrono::steady_clock::now() < end) {
        Drain(std::min(end, std::chrono::steady_clock::now() + kPollStep));
        if (!keyboard) {
            continue;
        }
        struct pollfd input {STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 0) <= 0 || (input.revents & (POLLIN | POLLHUP)) == 0) {
            continue;
        }
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            keyboard = false;  // no keyboard (end of input): watch on
            continue;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t at = pending.find('\n'); at != std::string::npos; at = pending.find('\n')) {
            const std::string line = pending.substr(0, at);
            pending.erase(0, at + 1);
            if (!Command(line)) {
                Say("Watch ended from the keyboard");
                return;
            }
        }
    }
}

bool HostSession::Unload()
{
    std::string error;
    const bool ok = service_->Unload(error);
    // What the service sent while it stopped (its withdrawn reminders).
    Drain(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    if (!ok) {
        return Fail(error);
    }
    Say("Service stopped and unloaded");
    return true;
}

}  // namespace LumeraHost
