/*
 * Computes MD5 through OpenSSL's one-shot EVP call and turns a refusal into a RuntimeFailure.
 */
#include "platform/digest.hpp"

#include "failures.hpp"

#include <openssl/evp.h>

namespace orvane::platform {

std::array<std::uint8_t, 16> md5(std::string_view bytes) {
    // Room for the longest digest OpenSSL makes; only a length of exactly 16 goes on to the copy.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16)
        throw RuntimeFailure("MD5 digest failed");
    std::array<std::uint8_t, 16> out;
    std::copy(digest, digest + 16, out.begin());
    return out;
}

}  // namespace orvane::platform
