// Detached Ed25519 signatures: what verifies and what must not, keys that must not load, and a
// signature made by the openssl command line tool the way a release is signed.
#include "platform/net/signature_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "test_signing_key.h"

// Handed to posix_spawnp in the last test, so the openssl tool runs with this process's
// environment. POSIX leaves this declaration to the program.
extern char** environ;

namespace fs = std::filesystem;
using tvx::net::CEd25519PublicKey;
using tvx::test::CTestSigningKey;

namespace {

// One folder shared by the tests here and not emptied between runs, so files of an earlier run can
// still be there. Each test therefore writes its inputs anew, and nothing may ever create the
// absent.pem that the refusal test relies on.
fs::path Scratch() {
    fs::path dir = fs::path(TVX_TEST_HOME) / "signature";
    fs::create_directories(dir);
    return dir;
}

TEST(SignatureCheck, OnlyTheSignatureOfThoseVeryBytesVerifies) {
    CTestSigningKey signer, stranger;
    CEd25519PublicKey key;
    ASSERT_TRUE(key.LoadPem(signer.PublicPem()));
    const std::string message = "installer bytes";
    const std::string good = signer.Sign(message);
    std::string flipped = message;
    // Turns the 't' (0x74) into 'u' (0x75). The length stays the same, so only the content can
    // make the check fail.
    flipped[3] ^= 1;
    struct Case {
        const char* what;
        std::string data;
        std::string signature;
        bool valid;
    } cases[] = {
        {"genuine", message, good, true},
        {"one bit of the file changed", flipped, good, false},
        {"signature of another file", message, signer.Sign("another file"), false},
        {"signature by another key", message, stranger.Sign(message), false},
        {"signature one byte short", message, good.substr(0, 63), false},
        {"signature one byte long", message, good + "x", false},
        {"no signature", message, "", false},
        {"signature damaged", message, std::string(good).replace(0, 1, "\x01"), false},
        {"empty file, its own signature", "", signer.Sign(""), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(key.Verify(c.data.data(), c.data.size(), c.signature), c.valid);
    }
}

// Each refused key is also asked to verify a genuine signature: a failed load must leave an object
// that accepts nothing, not one that is half set up.
TEST(SignatureCheck, KeysThatAreNotEd25519PublicKeysDoNotLoadAndVerifyNothing) {
    CTestSigningKey signer;
    const fs::path dir = Scratch();
    // The key size travels through a variadic argument list, where nothing converts it. OpenSSL
    // reads a size_t there, so a plain int literal would have the wrong type.
    EVP_PKEY* rsa = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
    ASSERT_NE(rsa, nullptr);
    BIO* bio = BIO_new(BIO_s_mem());
    // Written in the same PEM form as a usable public key, so only the key's type can be the
    // reason for refusing it.
    PEM_write_bio_PUBKEY(bio, rsa);
    char* data = nullptr;
    const std::string rsaPem(data, static_cast<std::size_t>(BIO_get_mem_data(bio, &data)));
    BIO_free(bio);
    EVP_PKEY_free(rsa);
    ASSERT_TRUE(tvx::test::WriteBytes((dir / "rsa.pem").string(), rsaPem));
    ASSERT_TRUE(tvx::test::WriteBytes((dir / "garbage.pem").string(), "-----BEGIN PUBLIC KEY-----\nxx\n"));
    ASSERT_TRUE(tvx::test::WriteBytes((dir / "private.pem").string(), signer.PrivatePem()));
    // A genuine public key followed by 71,680 newlines. Only the padding sets it apart from the
    // text that LoadPem accepts in the other tests.
    ASSERT_TRUE(tvx::test::WriteBytes((dir / "huge.pem").string(), signer.PublicPem() + std::string(70 * 1024, '\n')));
    const std::wstring refused[] = {L"",
                                    (dir / "absent.pem").wstring(),
                                    (dir / "rsa.pem").wstring(),
                                    (dir / "garbage.pem").wstring(),
                                    (dir / "private.pem").wstring(),
                                    (dir / "huge.pem").wstring(),
                                    dir.wstring()};
    const std::string message = "m";
    for (const auto& path : refused) {
        SCOPED_TRACE(fs::path(path).string());
        CEd25519PublicKey key;
        EXPECT_FALSE(key.LoadPemFile(path));
        // For private.pem and huge.pem this signature belongs to the very key in the file, so it
        // would verify if any part of that key had been kept.
        EXPECT_FALSE(key.Verify(message.data(), message.size(), signer.Sign(message)));
    }
    // A key that loaded once and then failed to load again is gone, not kept.
    CEd25519PublicKey key;
    ASSERT_TRUE(key.LoadPem(signer.PublicPem()));
    EXPECT_FALSE(key.LoadPemFile((dir / "rsa.pem").wstring()));
    EXPECT_FALSE(key.Verify(message.data(), message.size(), signer.Sign(message)));
}

TEST(SignatureCheck, AFileVerifiesThroughItsDescriptor) {
    CTestSigningKey signer;
    const fs::path file = Scratch() / "installer.run";
    // 3,145,745 bytes: several megabytes with a tail of 17 bytes, so the size is no multiple of a
    // page and the last page is only partly filled.
    const std::string content(3 * 1024 * 1024 + 17, 'i');
    ASSERT_TRUE(tvx::test::WriteBytes(file.string(), content));
    CEd25519PublicKey key;
    ASSERT_TRUE(key.LoadPem(signer.PublicPem()));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::int64_t size = static_cast<std::int64_t>(content.size());
    EXPECT_TRUE(key.VerifyFile(fd, size, signer.Sign(content)));
    // One byte less is a different message, even though all bytes are equal. The three calls share
    // one descriptor with no seek between them, so a result must not depend on where an earlier
    // call left the file position.
    EXPECT_FALSE(key.VerifyFile(fd, size - 1, signer.Sign(content)));
    EXPECT_FALSE(key.VerifyFile(fd, size + 1, signer.Sign(content)));  // longer than the file
    ::close(fd);
}

// An installer's signature covers its name: the same bytes under another name, or signed without
// a name, do not verify. Prefixes of every length around a page boundary, with files of a few
// sizes, since the file is mapped right behind the prefix.
TEST(SignatureCheck, AnInstallersSignatureCoversItsNameAndItsBytes) {
    CTestSigningKey signer;
    CEd25519PublicKey key;
    ASSERT_TRUE(key.LoadPem(signer.PublicPem()));
    const fs::path file = Scratch() / "named.run";
    // No bytes at all, a single byte, one byte short of a 4096-byte page, and 17 pages plus 369
    // bytes.
    for (std::size_t bytes : {std::size_t(0), std::size_t(1), std::size_t(4095), std::size_t(70001)}) {
        std::string content(bytes, 'n');
        // The letters repeat every 23 bytes and 4096 leaves a remainder of 2, so the second page
        // starts with 'c' where the first starts with 'a'. Pages put in the wrong order or place
        // would change the message.
        for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23);
        ASSERT_TRUE(tvx::test::WriteBytes(file.string(), content));
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::int64_t size = static_cast<std::int64_t>(content.size());
        // The newline adds one byte, so the prefixes are 2, 14, 4096 and 4097 bytes long: the
        // third fills a page exactly and the last runs one byte into the next.
        for (std::size_t nameLength : {std::size_t(1), std::size_t(13), std::size_t(4095), std::size_t(4096)}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, name of " + std::to_string(nameLength));
            const std::string name = std::string(nameLength - 1, 'x') + "9";
            // Widening character by character is right only because the name is plain ASCII.
            const std::wstring wide(name.begin(), name.end());
            EXPECT_EQ(tvx::net::InstallerMessagePrefix(wide), name + "\n");
            EXPECT_TRUE(key.VerifyInstaller(wide, fd, size, signer.SignInstaller(name, content)));
            // The name asked about is one character longer than the signed one. Two lines down it
            // is the other way round, so neither name may pass as a prefix of the other.
            EXPECT_FALSE(key.VerifyInstaller(wide + L"0", fd, size, signer.SignInstaller(name, content)));
            EXPECT_FALSE(key.VerifyInstaller(wide, fd, size, signer.Sign(content)));  // bytes alone
            EXPECT_FALSE(key.VerifyInstaller(wide, fd, size, signer.SignInstaller(name + "0", content)));
        }
        // The name is UTF-8 in the message.
        EXPECT_TRUE(key.VerifyInstaller(L"tv\u00e9_2.9.0.run", fd, size,
                                        signer.SignInstaller("tv\xc3\xa9_2.9.0.run", content)));
        ::close(fd);
    }
}

// A release is signed as the README says: `openssl pkeyutl -sign -rawin` over the installer's
// name, a newline and its bytes; its raw output must verify here against the file itself.
TEST(SignatureCheck, ASignatureMadeByTheOpensslToolVerifies) {
    CTestSigningKey signer;
    const fs::path dir = Scratch();
    const fs::path priv = dir / "release.key", file = dir / "tvx_2.9.0.run", sig = dir / "tvx_2.9.0.run.sig",
                   message = dir / "msg";
    ASSERT_TRUE(signer.WritePrivatePem(priv.string()));
    ASSERT_TRUE(tvx::test::WriteBytes(file.string(), std::string(100000, 'r') + "\n"));
    // The quotes keep a folder name with spaces in one piece. The message becomes 13 bytes of
    // name, a newline and the 100,001 bytes of the file, 100,015 in all.
    const std::string shell = "cd '" + dir.string() +
                              "' && (printf '%s\\n' tvx_2.9.0.run; cat tvx_2.9.0.run) > msg";
    ASSERT_EQ(std::system(shell.c_str()), 0);
    const std::string args[] = {"openssl",     "pkeyutl", "-sign",          "-rawin", "-inkey",
                                priv.string(), "-in",     message.string(), "-out",   sig.string()};
    // The pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn is done. The closing null marks the end of the list.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Returns the error number itself instead of setting errno, so 0 means that the process was
    // started. No shell takes part, hence the paths need no quoting.
    ASSERT_EQ(posix_spawnp(&pid, "openssl", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    // The signature file is complete only once the tool has ended, so it must not be read before
    // this.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string signature = tvx::test::ReadBytes(sig.string());
    // An Ed25519 signature is 64 raw bytes. Any other size would mean that the tool wrote some
    // encoding around it.
    ASSERT_EQ(signature.size(), 64u);
    CEd25519PublicKey key;
    ASSERT_TRUE(key.LoadPem(signer.PublicPem()));
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Gets the installer itself, not the msg file: the name and newline must be put in front by
    // the verifier, just as the shell did above.
    EXPECT_TRUE(key.VerifyInstaller(L"tvx_2.9.0.run", fd, static_cast<std::int64_t>(fs::file_size(file)), signature));
    EXPECT_FALSE(key.VerifyInstaller(L"tvx_2.9.1.run", fd, static_cast<std::int64_t>(fs::file_size(file)), signature));
    ::close(fd);
}

}  // namespace
