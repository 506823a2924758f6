#pragma once
// Data protection for values kept in the registry: authenticated encryption
// (XChaCha20-Poly1305, a random nonce stored with the cipher text) under a key of the
// current user or of the machine, with the data description bound in as associated
// data, so a value copied under another description does not decrypt.
//
// The user's key is "UserDataKey.bin" in the config folder (mode 0600), the machine's
// "MachineDataKey.bin" beside the machine hive in the data folder (mode 0644: like the
// machine scope elsewhere it protects against other machines, not other local
// accounts). Each holds 32 random bytes and is made on first use, the machine's only
// by an account that may write the machine hive; a machine key is trusted only when
// root or the machine hive's owner (before the hive exists, the caller) owns it.
//
// Protected form: one scope byte (0 user, 1 machine), the 24-byte nonce, the cipher
// text with its 16-byte tag.
#include "platform/com/HResult.h"

#include <span>
#include <vector>

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;

// Encrypts under the machine key with CRYPTPROTECT_LOCAL_MACHINE, else under the
// user's; no prompt is ever shown. FALSE with the last error set when the key cannot
// be read or made (ERROR_ACCESS_DENIED for a machine key this account may not make)
// or the encryption fails; protectedData is then left alone.
BOOL CryptProtectData(std::span<const BYTE> plainData, const wchar_t* dataDescription, DWORD flags,
                      std::vector<BYTE>& protectedData);

// Decrypts what CryptProtectData made under the same description, with the key its
// scope byte names. Unlike the Windows call, the description is the one the caller
// expects, not an output. FALSE with ERROR_INVALID_DATA for a malformed or forged
// value, another description or another key, and with the last error of the key read
// when the key is missing or unreadable (a missing key is never made here); plainData
// is then left alone.
BOOL CryptUnprotectData(std::span<const BYTE> protectedData, const wchar_t* dataDescription, DWORD flags,
                        std::vector<BYTE>& plainData);
