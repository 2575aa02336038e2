#pragma once
// Detached Ed25519 signatures: the raw 64 bytes that `openssl pkeyutl -sign -rawin` writes for a
// message (pure Ed25519, no pre-hash), checked with OpenSSL against the deployment's public key
// (a PEM "PUBLIC KEY" file).
//
// An installer's signature covers its file name as well as its bytes: the signed message is the
// name (UTF-8), one newline, then the file's bytes. The version the player compares is read from
// the name, so a signature over the bytes alone would let an old signed installer be offered
// under a newer name.
//
// A key that is missing, unreadable, larger than 64 KiB or of any other type than Ed25519 does not
// load, and a key that did not load verifies nothing: no key means nothing is trusted.
//
// Threads: a loaded key is immutable; Verify may be called from any thread.
#include <cstdint>
#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace tvx::net {

constexpr std::size_t kEd25519SignatureBytes = 64;

// What comes before an installer's bytes in its signed message: the file name in UTF-8 and "\n".
std::string InstallerMessagePrefix(const std::wstring& fileName);

class CEd25519PublicKey {
public:
    CEd25519PublicKey();
    ~CEd25519PublicKey();
    CEd25519PublicKey(const CEd25519PublicKey&) = delete;
    CEd25519PublicKey& operator=(const CEd25519PublicKey&) = delete;

    bool LoadPemFile(const std::wstring& path);
    bool LoadPem(const std::string& pem);
    bool IsLoaded() const { return key_ != nullptr; }

    // True only for a loaded key, a signature of exactly 64 bytes, and a match.
    bool Verify(const void* data, std::size_t size, const std::string& signature) const;
    // The same over `prefix` followed by the first `size` bytes of an open file (mapped
    // read-only, not copied; the caller keeps the file from changing while it is checked).
    bool VerifyFile(int fd, std::int64_t size, const std::string& signature, const std::string& prefix = {}) const;
    // An installer: the message is InstallerMessagePrefix(fileName) then the file's bytes.
    bool VerifyInstaller(const std::wstring& fileName, int fd, std::int64_t size, const std::string& signature) const;

private:
    EVP_PKEY* key_ = nullptr;
};

}  // namespace tvx::net
