/*
 * Computes an MD5 digest with Windows CNG, opening the provider anew for each call and throwing
 * RuntimeFailure when a step fails.
 */
#include "platform/digest.hpp"

#include "failures.hpp"

#include <windows.h>
#include <bcrypt.h>

namespace orvane::platform {

std::array<std::uint8_t, 16> md5(std::string_view bytes) {
    std::array<std::uint8_t, 16> digest{};
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) != 0)
        throw RuntimeFailure("MD5 digest failed");
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Each step runs only if the one before returned 0, the success status. `hash` stays null when
    // creation fails, hence the check before destroying it; both handles are released before the
    // throw.
    bool done = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0 &&
                BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), ULONG(bytes.size()), 0) == 0 &&
                BCryptFinishHash(hash, digest.data(), ULONG(digest.size()), 0) == 0;
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done) throw RuntimeFailure("MD5 digest failed");
    return digest;
}

}  // namespace orvane::platform
