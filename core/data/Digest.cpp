#include "core/data/Digest.hpp"

#include <openssl/evp.h>

#include <stdexcept>

namespace tarnveil {

namespace {

std::string digestHex(const EVP_MD* kind, ByteView data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Only an exhausted or broken library fails here; the callers' contract is "never fails", so it is fatal.
    if (EVP_Digest(data.data(), data.size(), md, &length, kind, nullptr) != 1)
        throw std::runtime_error("libcrypto digest failed");
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(digits[md[i] >> 4]);
        out.push_back(digits[md[i] & 15]);
    }
    return out;
}

} // namespace

std::string MD5::hex(ByteView data) { return digestHex(EVP_md5(), data); }

std::string Sha256::hex(ByteView data) { return digestHex(EVP_sha256(), data); }

} // namespace tarnveil
