#include "HostSession.h"

#include "FolderCloudWriter.h"
#include "HostClock.h"
#include "HostPeers.h"
#include "LocalTime.h"
#include "PrivateFolder.h"
#include "ServiceLoader.h"

#include <messaging/MessageIds.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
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

// The signal that asked the host to stop, 0 for none.
std::atomic<int> g_interrupted{0};

void OnInterrupt(int signal)
{
    g_interrupted.store(signal);
}

bool Interrupted()
{
    return g_interrupted.load() != 0;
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

std::string ProgramFolder()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : self.parent_path().string();
}

// Whether someone can type commands: a terminal, or a pipe or file that
// still has something to read. /dev/null, a closed input or a pipe whose
// writer is gone offer nothing.
bool KeyboardAttached()
{
    if (::isatty(STDIN_FILENO) == 1) {
        return true;
    }
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0) {
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        return true;
    }
    if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) {
        return false;
    }
    struct pollfd input {STDIN_FILENO, POLLIN, 0};
    return ::poll(&input, 1, 0) <= 0 || (input.revents & POLLIN) != 0;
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
    // First, so that a signal during the start is an orderly stop too.
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    if (options_.haveClock) {
        HostClock::StartAt(options_.clockMillis);
    }
    startMillis_ = HostClock::NowMillis();
    service_ = std::make_unique<ServiceLoader>();
    bool ok = CheckBeforeWriting() && PrepareFolders() && CheckDatabase() && PrepareCloud();
    if (ok && !Interrupted()) {
        // The peers join the bus first: the service greets the UI as it starts.
        peers_ = std::make_unique<HostPeers>(inbox_);
        std::string error;
        ok = service_->Start(error);
        if (!ok) {
            FailWithServiceErrors(error);
        } else {
            Say("Service loaded from " + library_ + " and started");
            ok = WaitFor(Ids::kMsgServiceStatus, 1, std::chrono::steady_clock::now() + kReplyTimeout);
            if (!ok && !Interrupted()) {
                FailWithServiceErrors("the service did not announce itself to the UI");
            }
            ok = ok && Sync() && QueryCalendar();
            if (ok) {
                Watch();
            }
        }
    }
    const bool unloaded = Unload();
    if (!logFile_.empty()) {
        Say("The service's log: " + logFile_);
    }
    const int signal = g_interrupted.load();
    if (signal != 0) {
        Fail(std::string("stopped by ") + (signal == SIGINT ? "Ctrl-C (SIGINT)" : "SIGTERM") +
             "; the service was stopped in order");
        return 128 + signal;
    }
    if (ok && refused_) {
        Fail("the service refused records of the folder cloud (named above)");
        return 1;
    }
    return ok && unloaded ? 0 : 1;
}

bool HostSession::CheckBeforeWriting()
{
    if (!options_.daySvgFile.empty()) {
        std::error_code ec;
        const fs::path svg = fs::absolute(options_.daySvgFile, ec);
        if (!fs::is_directory(svg.parent_path(), ec)) {
            return Fail("--day-svg " + options_.daySvgFile + ": the folder " + svg.parent_path().string() +
                        " does not exist");
        }
        if (fs::is_directory(svg, ec)) {
            return Fail("--day-svg " + options_.daySvgFile + " is a folder");
        }
    }
    library_ = options_.libraryFile.empty() ? ServiceLoader::DefaultLibraryPath() : options_.libraryFile;
    std::string error;
    if (!service_->Open(library_, error)) {
        return Fail(error);
    }
    return true;
}

bool HostSession::FailWithServiceErrors(const std::string& message)
{
    std::string text = message;
    const std::vector<std::string> errors = log_.TakeErrors();
    for (std::size_t i = 0; i < errors.size() && i < 5; ++i) {
        text += "\n  the service: " + errors[i];
    }
    return Fail(text);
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
    std::string error;
    for (const fs::path& folder : {root, root / "appdata", root / "programdata"}) {
        if (!PrivateFolder::Make(folder, error)) {
            return Fail(error);
        }
        if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
            return Fail("the folder " + folder.string() + " cannot be written: " + std::strerror(errno));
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
    bool ownFile = false;
    if (!log_.Configure(logFile_, options_.logLevel, options_.logLevelGiven, ownFile, error)) {
        logFile_.clear();
        return Fail(error);
    }
    if (!ownFile) {
        logFile_.clear();
    }
    Say("Data folder " + dataDir_ + "; times are shown in " + LocalTime::ZoneName() + ", now " +
        LocalTime::Format(startMillis_, "%Y-%m-%d %H:%M:%S"));
    return true;
}

bool HostSession::CheckDatabase()
{
    // The service names its database after the schema's version.
    const fs::path appdata = fs::path(dataDir_) / "appdata";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(appdata, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("calender_", 0) != 0 || entry.path().extension() != ".db") {
            continue;
        }
        const std::string path = entry.path().string();
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            return Fail("the database " + path + " cannot be opened for writing: " + std::strerror(errno));
        }
        struct stat info {};
        char header[16] = {};
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        const ssize_t n = regular ? ::read(fd, header, sizeof header) : -1;
        ::close(fd);
        if (!regular) {
            return Fail("the database " + path + " is not a regular file");
        }
        // An empty file is a database SQLite has yet to write.
        if (n != 0 && (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)) {
            return Fail("the database " + path + " is damaged: file is not a database (it lacks SQLite's header); "
                        "move it away to start afresh");
        }
    }
    return true;
}

bool HostSession::PrepareCloud()
{
    FolderCloudWriter cloud(cloudDir_);
    std::string error;
    if (options_.cloudDir.empty()) {
        if (!PrivateFolder::Make(cloudDir_, error)) {
            return Fail(error);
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
    for (const std::string& early : counts.early) {
        Say("  warning: " + early + ": event times are milliseconds since 1970 UTC, not seconds");
    }
    std::string stateError;
    cloudState_ = CloudState::Read(cloudDir_, stateError);
    if (!stateError.empty()) {
        Say("  warning: the folder cloud's sync state cannot be used: " + stateError);
    }
    return true;
}

void HostSession::ReportSyncPass(const std::string& code)
{
    std::string stateError;
    CloudState::Records after = CloudState::Read(cloudDir_, stateError);
    CloudState::Pass pass = CloudState::Compare(cloudDir_, cloudState_, after, log_.TakeErrors());
    if (code == "0") {
        // Other errors of the pass (an empty day, say) are no refusal.
        pass.otherErrors.clear();
    } else if (pass.refused.empty() && pass.otherErrors.empty()) {
        pass.otherErrors.push_back("no reason logged at the log's level (see --log-level)");
    }
    if (!stateError.empty()) {
        pass.otherErrors.push_back("the folder cloud's sync state cannot be read: " + stateError);
    }
    refused_ = refused_ || code != "0" || !pass.refused.empty();
    for (const std::string& line : CloudState::Describe(code, pass)) {
        Say("UI: " + line);
    }
    cloudState_ = std::move(after);
}

void HostSession::Handle(PeerMessage message)
{
    ++counts_[message.msgId];
    if (message.msgId == Ids::kMsgSyncEventEnd) {
        ReportSyncPass(message.payload);
    }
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
        if (Interrupted() || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // In short steps, so that a signal is seen at once.
        PeerMessage message;
        if (inbox_.Pop(message, std::min(deadline, std::chrono::steady_clock::now() + kPollStep))) {
            Handle(std::move(message));
        }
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
    peers_->PostFromUi(Ids::kMsgCloudSyncRequest, "0");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options_.syncTimeoutSeconds);
    // The pass is reported as its end comes in.
    if (!WaitFor(Ids::kMsgSyncEventEnd, ends + 1, deadline)) {
        return Interrupted() ? false
                             : FailWithServiceErrors("no sync end came within " +
                                                     std::to_string(options_.syncTimeoutSeconds) + " s");
    }
    return true;
}

bool HostSession::Sync()
{
    // What the service logged while it started belongs to no pass; a pass
    // may begin as soon as sync is on.
    log_.TakeErrors();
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
    if (!SyncOnce()) {
        return false;
    }
    if (options_.watchSeconds <= 0) {
        Say("Not watching (--watch 0): the run ends before the reminder is due; give --watch " +
            std::to_string(options_.remindInSeconds + 10) + " to see it");
    }
    return true;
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
        return Interrupted() ? false : FailWithServiceErrors("the service did not answer the UI's month and day queries");
    }
    // The queries' own error lines (a day without events) are no sync's.
    log_.TakeErrors();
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
    const char* holidayHost = std::getenv("LUMERA_HOLIDAY_HOST");
    out_ << "\n" << CalendarReport::FormatMonth(today.year, today.month, marked, today.day) << "\n"
         << CalendarReport::FormatWorkFreeDays(today.year, workDays, freeDays,
                                               holidayHost != nullptr ? holidayHost : "")
         << "\n" << CalendarReport::FormatDay(today, events) << "\n" << std::flush;
    if (!options_.daySvgFile.empty()) {
        std::ofstream svg(options_.daySvgFile, std::ios::binary | std::ios::trunc);
        svg << CalendarReport::DaySvg(today, events, HostClock::NowMillis());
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
        response = board_.RespondClearAll();
        ok = true;
        done = "cleared every reminder";
    } else if ((verb == "r" || verb == "j" || verb == "x") && (words >> number)) {
        const auto answer = verb == "r"   ? NotificationBoard::Answer::RemindAgain
                            : verb == "j" ? NotificationBoard::Answer::JoinMeeting
                                          : NotificationBoard::Answer::Dismiss;
        ok = board_.Respond(number, answer, response, error);
        done = std::string(verb == "r"   ? "asked to be reminded again in 5 minutes"
                           : verb == "j" ? "asked the service to open the meeting link"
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
    bool keyboard = KeyboardAttached();
    if (keyboard) {
        Say("Watching for " + std::to_string(options_.watchSeconds) +
            " s; answer a reminder with r N (remind again), j N (join meeting), x N (dismiss), c (clear all), q (quit)");
    } else {
        Say("Watching for " + std::to_string(options_.watchSeconds) +
            " s (no keyboard: reminders are shown, not answered)");
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options_.watchSeconds);
    std::string pending;
    while (!Interrupted() && std::chrono::steady_clock::now() < end) {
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
    if (service_ == nullptr || !service_->Loaded()) {
        return true;
    }
    std::string error;
    const bool started = peers_ != nullptr;
    const bool ok = service_->Unload(error);
    if (!started) {
        return ok;
    }
    // What the service sent while it stopped (its withdrawn reminders).
    Drain(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    if (!ok) {
        return Fail(error);
    }
    Say("Service stopped and unloaded");
    return true;
}

}  // namespace LumeraHost
