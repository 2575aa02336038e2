#pragma once
// Detached Ed25519 signatures: the raw 64 bytes that `openssl pkeyutl -sign -rawin` writes for a
// whole file (pure Ed25519 over the file's bytes, no pre-hash), checked with OpenSSL against the
// deployment's public key (a PEM "PUBLIC KEY" file).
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
    // The same over the first `size` bytes of an open file (mapped read-only, not copied; the
    // caller keeps the file from changing while it is checked).
    bool VerifyFile(int fd, std::int64_t size, const std::string& signature) const;

private:
    EVP_PKEY* key_ = nullptr;
};

}  // namespace tvx::net
