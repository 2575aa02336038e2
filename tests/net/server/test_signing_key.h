#pragma once
// An Ed25519 key pair made for one test: signs bytes the way `openssl pkeyutl -sign -rawin` does
// (the raw 64-byte signature of the whole message) and writes its keys as PEM files. An
// installer's signed message is its file name, a newline, then its bytes (SignInstaller).
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

namespace tvx::test {

class CTestSigningKey {
public:
    CTestSigningKey();  // a fresh key pair
    ~CTestSigningKey();
    CTestSigningKey(const CTestSigningKey&) = delete;
    CTestSigningKey& operator=(const CTestSigningKey&) = delete;

    std::string Sign(const std::string& message) const;
    // The signature of an installer named `fileName` (UTF-8) with these bytes.
    std::string SignInstaller(const std::string& fileName, const std::string& bytes) const {
        return Sign(fileName + "\n" + bytes);
    }
    std::string PublicPem() const;
    std::string PrivatePem() const;
    bool WritePublicPem(const std::string& path) const;
    bool WritePrivatePem(const std::string& path) const;

private:
    EVP_PKEY* key_ = nullptr;
};

// Writes bytes to a file (created or truncated, mode 0600); false on failure.
bool WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);

}  // namespace tvx::test
