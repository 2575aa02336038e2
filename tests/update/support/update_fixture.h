#pragma once
// What the update tests share: a local update server offering a signed installer, a program
// folder with TVX.ini and (a stand-in or the real) Patchwell, an Installer folder, and a context
// that points the run at them.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "local_http_server.h"
#include "test_signing_key.h"
#include "update/update_thread.h"

namespace tvx::test {

class CUpdateFixture {
public:
    // Folders under the test's home, named after the running test (emptied first).
    CUpdateFixture();

    bool Start() { return server.Start(); }
    // TVX.ini with "Major.Minor.Build" and Beta.
    void WriteVersion(const std::string& major, const std::string& minor, const std::string& build, bool beta);
    // A stand-in upgrader (never run), or the real Patchwell copied in.
    void PutStandInUpgrader();
    void PutRealUpgrader();
    // Writes the public key file; without it the context names a key that is not there.
    void WriteKey();

    // The answer of the latest-version request of the channel.
    void SetAnswer(const std::string& body, bool beta = false, int status = 200);
    // The installer and its signature at the channel's download path `name` (as the request
    // spells it); the signature is made for the file name `signedName` (default: `name`).
    void OfferInstaller(const std::string& name, const std::string& content, bool beta = false,
                        const std::string& signedName = {});
    std::string InstallerTarget(const std::string& name, bool beta = false) const;

    // An installer that writes `marker` (a shell script).
    std::string MarkerInstaller() const;

    // The names in the Installer folder, sorted.
    std::vector<std::string> InstallerFolderEntries() const;

    CUpdateContext context;
    CLocalHttpServer server;
    CTestSigningKey key;
    std::filesystem::path root, program, installer, keyFile, marker;
};

// Waits for a child process; its exit status, or -1 when it had not ended in time (killed then).
int WaitChild(pid_t pid, int timeoutMs = 30000);

}  // namespace tvx::test
