#include "platform/net/signature_check.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/file_path.h"

namespace tvx::net {

namespace {
constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;
}

CEd25519PublicKey::CEd25519PublicKey() = default;

CEd25519PublicKey::~CEd25519PublicKey() {
    if (key_) EVP_PKEY_free(key_);
}

bool CEd25519PublicKey::LoadPem(const std::string& pem) {
    if (key_) {
        EVP_PKEY_free(key_);
        key_ = nullptr;
    }
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return false;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return false;
    if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return false;
    }
    key_ = key;
    return true;
}

bool CEd25519PublicKey::LoadPemFile(const std::wstring& path) {
    if (path.empty()) return LoadPem(std::string());
    const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return LoadPem(std::string());
    struct stat st;
    std::string pem;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) <= kMaxKeyFileBytes) {
        pem.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < pem.size()) {
            const ssize_t n = ::read(fd, pem.data() + got, pem.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        pem.resize(got);
    }
    ::close(fd);
    return LoadPem(pem);
}

bool CEd25519PublicKey::Verify(const void* data, std::size_t size, const std::string& signature) const {
    if (!key_ || signature.size() != kEd25519SignatureBytes) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return false;
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key_) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               static_cast<const unsigned char*>(data), size) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

bool CEd25519PublicKey::VerifyFile(int fd, std::int64_t size, const std::string& signature) const {
    if (!key_ || fd < 0 || size < 0) return false;
    if (size == 0) return Verify("", 0, signature);
    // Pure Ed25519 takes the message in one piece; mapping it keeps a large installer out of the
    // heap. A file cut shorter while mapped would fault (SIGBUS): the file is our own temporary,
    // mode 0600, in our own folder.
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < size) return false;
    void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return false;
    const bool ok = Verify(map, static_cast<std::size_t>(size), signature);
    ::munmap(map, static_cast<std::size_t>(size));
    return ok;
}

}  // namespace tvx::net
