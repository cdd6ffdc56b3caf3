// Passes the host's notices (account login state, the notes application's
// cloud-sync switch, keep or clear its data) to the companion notes
// application by starting it with a command word and a flag, and only when
// it is not running: a running instance is left alone and the notice
// dropped.
//
// The program's path comes from a value the user can write (the Run key
// value "velmontnote"), so it is started only when it names an absolute,
// existing, regular, executable file owned by the service's user or root,
// that neither group nor others can write, in folders nobody else can
// change (BRPROCESS::OpenTrustedProgram); the file checked is the file
// started, with an argument vector (program, command word, flag), never
// through a shell.
//
// One process-wide object without state (GetInstance); any thread.
#pragma once

#include <string>

class NotepadManager {
public:
    static constexpr const wchar_t* kProcessName = L"Velmontnote.exe";
    static constexpr const wchar_t* kRunKeyPath = L"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const wchar_t* kRunValueName = L"velmontnote";
    static constexpr const wchar_t* kCmdAccountStatus = L"accountstatus ";
    static constexpr const wchar_t* kCmdSyncSwitch = L"syncswitch ";
    static constexpr const wchar_t* kCmdDataReserve = L"datareserve ";

    static NotepadManager& GetInstance();

    NotepadManager(const NotepadManager&) = delete;
    NotepadManager& operator=(const NotepadManager&) = delete;
    NotepadManager(NotepadManager&&) = delete;
    NotepadManager& operator=(NotepadManager&&) = delete;

    // Starts the notes application with cmd followed by "1" (on) or "0",
    // unless it runs already, its path is not registered, or the path is not
    // safe to start (each logged).
    void ExecuteCmd(const std::wstring& cmd, const bool on);
    void NotifyAccountStatus(bool on) { ExecuteCmd(kCmdAccountStatus, on); }
    void NotifyCloudSyncSwitch(bool on) { ExecuteCmd(kCmdSyncSwitch, on); }
    void NotifyDataReserve(bool on) { ExecuteCmd(kCmdDataReserve, on); }

    // Whether path may be started now (see the class comment).
    static bool IsSafeProgram(const std::string& path);

private:
    NotepadManager() = default;
    ~NotepadManager() = default;
};
