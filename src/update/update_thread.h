#pragma once
// The update check's worker: once per start of the player, on its own thread, it empties the
// Installer folder, asks the update server for the newest installer of its channel, downloads it
// when it is newer and its signature holds, asks the user (through the host, which answers on the
// user-interface thread), and hands over to the upgrader Patchwell.
//
// Every way the run can end short of the hand-over is silent: no message, no log line, and
// nothing downloaded is left behind except an installer the user declined and its signature
// (removed at the next start). Nothing downloaded is made executable here; Patchwell does that
// after the player ends, once it has checked the signature again on the file it then runs.
//
// Trust: the server and every redirect must be https (plain http only to a loopback address, for
// tests); the installer's signature covers its file name and its bytes (signature_check.h).
//
// Threads: UpdateThread runs on the worker and touches no widget; it reaches the user-interface
// thread only through IUpdateHost. CleanInstallerFolder and RetrieveLatest run on whatever thread
// calls them.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

class WinHttpClient;

// Where the run looks and what it may do. Plain data, copied into the worker.
struct CUpdateContext {
    // Base address of the update server, scheme included, no trailing "/"; empty: no check and
    // no traffic at all.
    std::wstring server;
    // PEM file of the Ed25519 public key; empty or unusable: nothing downloaded is trusted.
    std::wstring publicKeyFile;
    std::int64_t maxDownloadBytes = 0;
    std::wstring programFolder;    // trailing "/": TVX.ini and Patchwell
    std::wstring installerFolder;  // trailing "/"
    long connectTimeoutMs = 60000;
    long stallLimitMs = 30000;

    // The deployment's settings (build settings, overridden by TVX_UPDATE_SERVER and
    // TVX_UPDATE_PUBLIC_KEY when they are set, even to an empty value) and this installation's
    // folders. Creates the Installer folder. Any thread.
    static CUpdateContext FromDeployment();
};

// How a run ended (for tests and diagnostics; the player ignores it).
enum class UpdateOutcome {
    NoServer,       // no server configured: nothing sent
    RequestFailed,  // no answer, a status other than 200, or an answer over 4 KiB
    NameRefused,    // an empty answer or one that is not a plain file name
    NotNewer,
    PathTooLong,       // download address or local path over 259 characters
    NoUpgrader,        // Patchwell missing from the program folder: nothing downloaded
    NoKey,             // no usable public key: nothing downloaded
    SignatureMissing,  // no 64-byte signature at the address + ".sig": nothing downloaded
    DownloadFailed,    // the installer did not arrive whole (left nothing behind)
    SignatureBad,      // the installer does not match its signature (deleted)
    Declined,          // the user said no (the installer stays until the next start)
    UpgraderCopyFailed,
    UpgraderStartFailed,
    HandedOver,  // Patchwell runs and the main window was asked to close
    Cancelled,   // the player is closing
};
const char* UpdateOutcomeName(UpdateOutcome outcome);

struct UpdateResult {
    UpdateOutcome outcome = UpdateOutcome::Cancelled;
    pid_t upgraderPid = 0;  // the started Patchwell (HandedOver only)
};

// What the worker needs of the player. Called on the worker thread.
class IUpdateHost {
public:
    virtual ~IUpdateHost() = default;
    // Set when the run must end (the player is closing); polled between steps and by transfers.
    virtual const std::atomic<bool>& CancelFlag() const = 0;
    // Asks the user whether to install the offered installer; blocks the worker until the
    // answer comes from the user-interface thread, or until the run is cancelled (false then).
    virtual bool AskInstall(const std::wstring& installerFileName) = 0;
    // Asks the main window to close the normal way; does not wait.
    virtual void RequestClose() = 0;
};

// Empties the Installer folder: every file, link and subfolder in it goes (links are removed,
// never followed). Errors are ignored.
void CleanInstallerFolder(const std::wstring& installerFolder);
void CleanInstallerFolder();

// GET <server>/upgrade/retrieve_latest_tvx[_beta]; true when an answer came and its status is
// "200". The client's settings (time-outs, body cap, cancel flag) are the caller's.
bool RetrieveLatest(WinHttpClient& client, const std::wstring& server, bool beta);

// The whole run.
UpdateResult UpdateThread(const CUpdateContext& context, IUpdateHost& host);

// Starts the upgrader with the installer's path as its only argument: posix_spawn (no shell, no
// search), its own session, standard input from /dev/null, none of our other descriptors, default
// signal dispositions, and TVX_UPDATE_PUBLIC_KEY set to the key the run trusted (Patchwell checks
// the installer's signature again before it runs it). The started process id, or 0.
pid_t StartUpgrader(const std::wstring& upgraderPath, const std::wstring& installerPath,
                    const std::wstring& publicKeyFile);

// Copies the upgrader into the Installer folder (a new file, mode 0700, renamed over an older
// copy). False when it could not be copied whole.
bool CopyUpgrader(const std::wstring& from, const std::wstring& to);

// A verified installer's signature is kept beside it under its name plus this suffix.
constexpr const wchar_t* kSignatureSuffix = L".sig";

// Longest download address and local installer path accepted.
constexpr std::size_t kMaxUpdatePathChars = 259;
// Longest latest-version answer accepted.
constexpr std::size_t kMaxLatestAnswerBytes = 4096;
