/*
 * Creates an Ed25519 key pair in memory for each key object, signs messages with it and exports
 * either half as PEM text. The file methods pass that text to WriteBytes, which with ReadBytes
 * also serves as a general byte-exact file helper.
 */
#include "test_signing_key.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tvx::test {

namespace {

// Takes ownership of the BIO. The data pointer refers to the BIO's own memory, so the text is
// copied before the free.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return text;
}

}  // namespace

CTestSigningKey::CTestSigningKey() {
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key_) throw std::runtime_error("Ed25519 key generation failed");
}

CTestSigningKey::~CTestSigningKey() { EVP_PKEY_free(key_); }

std::string CTestSigningKey::Sign(const std::string& message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 hashes internally, so no digest is named and the message is signed in a single call.
    // length goes in as the buffer size and comes back as the bytes written.
    const bool ok = EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_) == 1 &&
                    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                   reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    // Freed before the check so that the throw doesn't leak it.
    EVP_MD_CTX_free(ctx);
    if (!ok || length != 64) throw std::runtime_error("signing failed");
    return signature;
}

std::string CTestSigningKey::PublicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    return BioText(bio);
}

std::string CTestSigningKey::PrivatePem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    // With no cipher given, the private key is written unencrypted.
    PEM_write_bio_PrivateKey(bio, key_, nullptr, nullptr, 0, nullptr, nullptr);
    return BioText(bio);
}

bool CTestSigningKey::WritePublicPem(const std::string& path) const { return WriteBytes(path, PublicPem()); }
bool CTestSigningKey::WritePrivatePem(const std::string& path) const { return WriteBytes(path, PrivatePem()); }

bool WriteBytes(const std::string& path, const std::string& bytes) {
    // Mode 0600 applies only when the file is created; an existing one is emptied and keeps its
    // permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // close comes first in the expression so it runs even after a failed or short write.
    return ::close(fd) == 0 && ok;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tvx::test
