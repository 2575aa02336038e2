/*
 * Carries one update run from emptying the installer folder to starting the upgrader. UpdateThread
 * drives it in a fixed order: local checks and the small requests come before the large download,
 * the signature is verified before the user is asked, and the player is told to close only after
 * the upgrader has started. Each step that fails returns its own outcome and ends the run. One
 * cancel flag, owned by the host, is shared by the transfers and the tests between steps. The
 * other functions are the steps themselves and report failure by an empty, false or zero result.
 */
#include "update/update_thread.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "app/app_folder.h"
#include "app/file_path.h"
#include "app/tvx_names.h"
#include "platform/net/signature_check.h"
#include "platform/net/url_download.h"
#include "platform/net/win_http_client.h"
#include "update/version_check.h"

extern char** environ;

namespace {

// The signature at the download address + ".sig": exactly 64 bytes with status 200, else empty.
std::string FetchSignature(const std::wstring& address, const CUpdateContext& context,
                           const std::atomic<bool>& cancel) {
    WinHttpClient client;
    client.SetTimeouts(0, static_cast<unsigned>(context.connectTimeoutMs), static_cast<unsigned>(context.stallLimitMs),
                       static_cast<unsigned>(context.stallLimitMs));
    client.SetMaxResponseBytes(tvx::net::kEd25519SignatureBytes);
    client.SetCancelFlag(&cancel);
    client.SetUrl(address + L".sig");
    if (!client.SendHttpRequest(L"GET", false) || client.GetResponseStatusCode() != L"200") return {};
    // The cap bounds the body from above; this test refuses a shorter one as well. The caller
    // therefore gets either 64 bytes or an empty string, and needs no other error value.
    if (client.GetRawResponseContent().size() != tvx::net::kEd25519SignatureBytes) return {};
    return client.GetRawResponseContent();
}

// The 64 signature bytes into a new file (mode 0600; an older file or link of that name is
// replaced, never followed).
bool WriteSignatureFile(const std::wstring& path, const std::string& signature) {
    const std::string target = ToFsPath(path);
    ::unlink(target.c_str());
    // O_EXCL makes the open fail if the name has appeared again since the unlink, instead of
    // writing into whatever is there.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = tvx::net::WriteAll(fd, signature.data(), signature.size()) && ::fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even after a failed
    // write. Its own failure counts too, since a delayed write error can surface there.
    if (::close(fd) != 0 || !ok) {
        ::unlink(target.c_str());
        return false;
    }
    return true;
}

}  // namespace

const char* UpdateOutcomeName(UpdateOutcome outcome) {
    // There is no default case, so a compiler that checks enum switches can report a new outcome
    // without a name. The "?" is reached only by a value outside the enumeration.
    switch (outcome) {
        case UpdateOutcome::NoServer: return "NoServer";
        case UpdateOutcome::RequestFailed: return "RequestFailed";
        case UpdateOutcome::NameRefused: return "NameRefused";
        case UpdateOutcome::NotNewer: return "NotNewer";
        case UpdateOutcome::PathTooLong: return "PathTooLong";
        case UpdateOutcome::NoUpgrader: return "NoUpgrader";
        case UpdateOutcome::NoKey: return "NoKey";
        case UpdateOutcome::SignatureMissing: return "SignatureMissing";
        case UpdateOutcome::DownloadFailed: return "DownloadFailed";
        case UpdateOutcome::SignatureBad: return "SignatureBad";
        case UpdateOutcome::Declined: return "Declined";
        case UpdateOutcome::UpgraderCopyFailed: return "UpgraderCopyFailed";
        case UpdateOutcome::UpgraderStartFailed: return "UpgraderStartFailed";
        case UpdateOutcome::HandedOver: return "HandedOver";
        case UpdateOutcome::Cancelled: return "Cancelled";
    }
    return "?";
}

void CleanInstallerFolder(const std::wstring& installerFolder) {
    namespace fs = std::filesystem;
    if (installerFolder.empty()) return;
    std::error_code ec;
    const fs::path folder(ToFsPath(installerFolder));
    // The folder holds nothing but our downloads and the upgrader's copy. remove_all removes a
    // link itself and never descends through one.
    std::vector<fs::path> entries;
    // The paths are collected before anything is removed, because it is unspecified whether a
    // directory iterator notices entries deleted during the walk. An error ends the walk, and what
    // was gathered until then is still removed.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const auto& entry : entries) fs::remove_all(entry, ec);
}

void CleanInstallerFolder() { CleanInstallerFolder(CAppFolder().Installer()); }

bool RetrieveLatest(WinHttpClient& client, const std::wstring& server, bool beta) {
    client.SetUrl(server + L"/upgrade/" + LatestRequestName(beta));
    if (!client.SendHttpRequest(L"GET", false)) return false;
    // The body stays in the client, where UpdateThread reads it as the installer's name.
    return client.GetResponseStatusCode() == L"200";
}

bool CopyUpgrader(const std::wstring& from, const std::wstring& to) {
    const std::string source = ToFsPath(from);
    const std::string target = ToFsPath(to);
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the fstat below
    // then refuses anything but a regular file. The type is tested on the open descriptor, so it
    // describes the very file that is read.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (in < 0) return false;
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // The temporary file is made in the target's own folder, because rename works only within one
    // file system. A target "a/b" gives "a/tvx-upgrader-XXXXXX"; a target without a slash gives a
    // name in the current directory.
    const std::size_t slash = target.rfind('/');
    std::string pattern =
        (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "tvx-upgrader-XXXXXX";
    // mkostemp writes the name it chose back into pattern, which the rename and the unlink below
    // rely on.
    const int out = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        // An interrupted read is repeated; any other negative result fails the copy, and zero is
        // the normal end of the file.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!tvx::net::WriteAll(out, buffer, static_cast<std::size_t>(n))) {
            ok = false;
            break;
        }
    }
    // Mode and contents are settled before the rename, so the target name never stands for a
    // partial or non-executable copy.
    ok = ok && ::fchmod(out, 0700) == 0 && ::fsync(out) == 0;
    ::close(in);
    ::close(out);
    // Both descriptors are closed by now, which matters for the start that follows: Linux refuses
    // to execute a file that is still open for writing.
    if (ok) ok = ::rename(pattern.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(pattern.c_str());
    return ok;
}

pid_t StartUpgrader(const std::wstring& upgraderPath, const std::wstring& installerPath,
                    const std::wstring& publicKeyFile) {
    // These strings must live until posix_spawn returns, because the argument and environment
    // arrays only point into them.
    const std::string program = ToFsPath(upgraderPath);
    const std::string installer = ToFsPath(installerPath);
    // Patchwell checks the installer's signature against the key this run trusted.
    const std::string keyVariable = "TVX_UPDATE_PUBLIC_KEY=" + ToFsPath(publicKeyFile);
    std::vector<char*> environment;
    // An inherited value is left out so that the child sees just the one added below. The 22
    // characters compared include the "=", so a variable whose name merely begins the same way is
    // kept.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TVX_UPDATE_PUBLIC_KEY=", 22) != 0) environment.push_back(*e);
    environment.push_back(const_cast<char*>(keyVariable.c_str()));
    environment.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attr) != 0) return 0;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return 0;
    }
    // Its own session: closing the terminal the player was started from does not end an upgrade
    // under way. Default signal dispositions and an empty mask, whatever the player had set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The mask and the default set take effect only because their flags are named here. Without
    // them the child would inherit blocked and ignored signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // No descriptor of ours crosses over: above all not the instance guard's lock, which would
    // make Patchwell wait for itself.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(installer.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn returns the error number itself instead of setting errno, and pid has a meaning
    // only when that number is 0.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : 0;
}

UpdateResult UpdateThread(const CUpdateContext& context, IUpdateHost& host) {
    // A reference to the live flag, not a copy, so each later test sees a cancellation made
    // meanwhile on the other thread.
    const std::atomic<bool>& cancel = host.CancelFlag();
    auto end = [](UpdateOutcome outcome) { return UpdateResult{outcome, 0}; };

    // Old installers and the old copy of the upgrader go first.
    if (!context.installerFolder.empty() && !CFilePath(context.installerFolder).Exists())
        CreateFolders(context.installerFolder);
    // This comes before the server test, so the folder is emptied even when no server is
    // configured.
    CleanInstallerFolder(context.installerFolder);
    if (context.server.empty()) return end(UpdateOutcome::NoServer);
    if (cancel) return end(UpdateOutcome::Cancelled);

    const std::wstring version = tvx::GetVersionStringFrom(context.programFolder + tvx::Abbreviation() + L".ini");
    const bool beta = IsBetaVersion(version);

    WinHttpClient client;
    client.SetTimeouts(0, static_cast<unsigned>(context.connectTimeoutMs), static_cast<unsigned>(context.stallLimitMs),
                       static_cast<unsigned>(context.stallLimitMs));
    client.SetMaxResponseBytes(kMaxLatestAnswerBytes);
    client.SetCancelFlag(&cancel);
    if (!RetrieveLatest(client, context.server, beta))
        return end(cancel ? UpdateOutcome::Cancelled : UpdateOutcome::RequestFailed);

    // The answer is the installer's file name, taken as it comes.
    const std::wstring name = client.GetResponseContent();
    // The name is text from the server and becomes part of both a local path and an address, so it
    // has to pass this test before either is built.
    if (!IsAcceptedInstallerName(name)) return end(UpdateOutcome::NameRefused);
    if (!IsNewer(name, version)) return end(UpdateOutcome::NotNewer);

    const std::wstring localPath = context.installerFolder + name;
    const std::wstring address =
        context.server + (beta ? L"/download/beta/" : L"/download/") + tvx::net::EncodePathSegment(name);
    // The address is measured after encoding, the form in which it is sent. A length of 259 passes
    // and 260 is refused.
    if (localPath.size() > kMaxUpdatePathChars || address.size() > kMaxUpdatePathChars)
        return end(UpdateOutcome::PathTooLong);

    const std::wstring upgrader = context.programFolder + UpgraderFileName();
    if (!CFilePath(upgrader).Exists()) return end(UpdateOutcome::NoUpgrader);
    tvx::net::CEd25519PublicKey key;
    if (!key.LoadPemFile(context.publicKeyFile)) return end(UpdateOutcome::NoKey);

    // The small signature first: without one there is no point in fetching the installer.
    const std::string signature = FetchSignature(address, context, cancel);
    // Cancellation is tested before emptiness, because a cancelled fetch also returns an empty
    // signature and would otherwise be reported as SignatureMissing.
    if (cancel) return end(UpdateOutcome::Cancelled);
    if (signature.empty()) return end(UpdateOutcome::SignatureMissing);

    tvx::net::DownloadOptions options;
    options.limits.connectTimeoutMs = context.connectTimeoutMs;
    options.limits.stallLimitMs = context.stallLimitMs;
    options.limits.cancel = &cancel;
    options.maxBytes = context.maxDownloadBytes;
    // Checked in the temporary file before it takes the installer's name, through the descriptor
    // it was written with.
    // The signed message names the file: the name we store it under, which carries the version.
    const auto result = tvx::net::URLDownloadToFile(address, localPath, options, [&](int fd, std::int64_t size) {
        return key.VerifyInstaller(name, fd, size, signature);
    });
    // A refusal by the check above gets its own outcome, so it is told apart before the remaining
    // failures are sorted into cancelled and failed.
    if (result == tvx::net::DownloadResult::Rejected) return end(UpdateOutcome::SignatureBad);
    if (result != tvx::net::DownloadResult::Ok)
        return end(cancel ? UpdateOutcome::Cancelled : UpdateOutcome::DownloadFailed);
    // Beside it, for Patchwell, which checks again the very file it is about to run.
    if (!WriteSignatureFile(localPath + kSignatureSuffix, signature)) {
        ::unlink(ToFsPath(localPath).c_str());
        // The installer is removed as well, so it does not stay behind without its signature.
        return end(UpdateOutcome::DownloadFailed);
    }

    // Blocks this thread until the host answers. False stands for both a refusal and a
    // cancellation, and the flag tells which it was.
    if (!host.AskInstall(CFilePath(localPath).FileName()))
        return end(cancel ? UpdateOutcome::Cancelled : UpdateOutcome::Declined);
    // The last look at the flag: from here the run goes through to the hand-over or to a failure
    // of the upgrader's copy or start.
    if (cancel) return end(UpdateOutcome::Cancelled);

    const std::wstring upgraderCopy = context.installerFolder + UpgraderFileName();
    if (!CopyUpgrader(upgrader, upgraderCopy)) return end(UpdateOutcome::UpgraderCopyFailed);
    const pid_t pid = StartUpgrader(upgraderCopy, localPath, context.publicKeyFile);
    if (pid == 0) return end(UpdateOutcome::UpgraderStartFailed);
    // Asked only once a process exists, so a failed copy or start leaves the player open.
    host.RequestClose();
    return UpdateResult{UpdateOutcome::HandedOver, pid};
}
