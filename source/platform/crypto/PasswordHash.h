#pragma once
// Passwords kept as salted hashes: Argon2id with libsodium's interactive limits, in
// its self-describing text form (algorithm, limits, salt and hash), so a stored hash
// can be checked without knowing how it was made. Passwords are hashed as UTF-8.
#include <string>
#include <string_view>

// Writes a hash of password (with a fresh random salt) into hash. False when it cannot
// be made (the memory the hash needs is not available); hash is then left unchanged.
bool HashPassword(std::wstring_view password, std::wstring& hash);

// True when password is the one hash was made from. A hash that is not of the form
// HashPassword writes matches no password.
bool PasswordMatchesHash(std::wstring_view password, std::wstring_view hash);
