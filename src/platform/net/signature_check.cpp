#include "platform/net/signature_check.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "app/file_path.h"
#include "app/misc_func.h"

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

bool CEd25519PublicKey::VerifyFile(int fd, std::int64_t size, const std::string& signature,
                                   const std::string& prefix) const {
    if (!key_ || fd < 0 || size < 0) return false;
    if (size == 0) return Verify(prefix.data(), prefix.size(), signature);
    // Pure Ed25519 takes the message in one piece. The file is mapped right behind the prefix so
    // that neither a large installer nor the prefix needs a copy of the file in the heap: one
    // private anonymous area holds the prefix at the end of its first pages, and the file is
    // mapped over the rest of it. A file cut shorter while mapped would fault (SIGBUS): the
    // callers check files in folders of their own, mode 0600 or not writable by others.
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < size) return false;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t head = (prefix.size() + page - 1) / page * page;
    const std::uint64_t bytes = static_cast<std::uint64_t>(size);
    if (bytes > SIZE_MAX - head) return false;
    const std::size_t total = head + static_cast<std::size_t>(bytes);
    void* area = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return false;
    char* base = static_cast<char*>(area);
    if (::mmap(base + head, static_cast<std::size_t>(bytes), PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
        ::munmap(area, total);
        return false;
    }
    char* message = base + head - prefix.size();
    if (!prefix.empty()) std::memcpy(message, prefix.data(), prefix.size());
    const bool ok = Verify(message, prefix.size() + static_cast<std::size_t>(bytes), signature);
    ::munmap(area, total);
    return ok;
}

bool CEd25519PublicKey::VerifyInstaller(const std::wstring& fileName, int fd, std::int64_t size,
                                        const std::string& signature) const {
    return VerifyFile(fd, size, signature, InstallerMessagePrefix(fileName));
}

std::string InstallerMessagePrefix(const std::wstring& fileName) { return ToAnsiCopy(fileName) + "\n"; }

}  // namespace tvx::net
