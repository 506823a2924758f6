/*
 * Hashes a block of memory in one OpenSSL call and builds the hex text in a local string, so the
 * caller's text changes only on success.
 */
#include "platform/crypto/Md5.h"

#include "platform/crypto/CryptoThreadState.h"

#include <openssl/evp.h>

bool Md5HexDigest(const void* data, std::size_t length, std::string& text)
{
    FreeCryptoStateWithEachThread();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(data, length, digest, &digestLength, EVP_md5(), nullptr) != 1)
        return false;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digestLength * 2);
    for (unsigned int at = 0; at < digestLength; ++at) {
        // High nibble first: the byte 0x3F gives "3", then "f".
        hex.push_back(kDigits[digest[at] >> 4]);
        hex.push_back(kDigits[digest[at] & 0xF]);
    }
    text = std::move(hex);
    return true;
}
