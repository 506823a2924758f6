/*
 * Seals and opens small values with libsodium under a key file chosen by scope. Both entry points
 * initialise the library, get the key through GetKey, rebuild the same associated data and write
 * the caller's output as their last step. Sealing may create a missing key, while opening may not.
 * Key bytes live in holders that wipe them on every return path.
 */
#include "platform/crypto/DataProtection.h"

#include "platform/com/UniqueFd.h"
#include "platform/fs/KnownFolders.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/HiveDatabase.h"
#include "platform/text/Utf.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

namespace {

using Key = std::array<BYTE, crypto_aead_xchacha20poly1305_ietf_KEYBYTES>;

constexpr BYTE kUserScope = 0;
constexpr BYTE kMachineScope = 1;
// The scope byte is at 0, the nonce at 1 to 24 and the cipher text from 25, so 10 plain bytes give
// 25 + 10 + 16 = 51.
constexpr std::size_t kHeaderSize = 1 + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

struct KeyFile {
    HiveFile hive; // the hive the key lies beside: its folder, and who may make the key
    std::string path;
    unsigned mode;
};

// Any scope other than the machine's selects the user key, so a scope byte from stored data must
// be checked before it gets here.
KeyFile KeyFileFor(BYTE scope)
{
    if (scope == kMachineScope) {
        HiveFile hive = MachineHiveFile();
        return {hive, GetDataFolder() + "MachineDataKey.bin", 0644};
    }
    return {UserHiveFile(), GetConfigFolder() + "UserDataKey.bin", 0600};
}

DWORD LastErrno()
{
    // GetKey creates a key on exactly this code, so a missing file must not be reported as
    // anything else.
    return errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorFromErrno(errno);
}

// Whoever may write the machine hive (or make it) may make the machine key.
bool MayWriteMachineHive(const HiveFile& hive)
{
    // AT_EACCESS tests the effective user, the identity that creating the file would use.
    if (::faccessat(AT_FDCWD, hive.path.c_str(), W_OK, AT_EACCESS) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    // Keeps the final slash: "/a/b/hive" gives "/a/b/".
    const std::string folder = hive.path.substr(0, hive.path.rfind('/') + 1);
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
}

// A machine key that another account planted in the shared data folder is not used:
// it must be root's or the machine hive's owner's (our own while there is no hive).
bool IsTrustedMachineKeyOwner(const KeyFile& file, uid_t owner)
{
    struct stat hive {};
    if (::stat(file.hive.path.c_str(), &hive) != 0)
        return owner == 0 || (errno == ENOENT && owner == ::geteuid());
    return owner == 0 || owner == hive.st_uid;
}

DWORD ReadKey(const KeyFile& file, bool machine, Key& key)
{
    // O_NOFOLLOW refuses a symbolic link in the key's place. The checks below use the open
    // descriptor, so they apply to the same file that is read.
    UniqueFd fd(::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return LastErrno();
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0)
        return LastErrno();
    if (!S_ISREG(status.st_mode) || status.st_size != static_cast<off_t>(key.size()))
        return ERROR_INVALID_DATA;
    if (machine && !IsTrustedMachineKeyOwner(file, status.st_uid))
        return ERROR_ACCESS_DENIED;
    if (::read(fd.Get(), key.data(), key.size()) != static_cast<ssize_t>(key.size()))
        return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

// Writes a fresh key to a private temporary file and links it into place, so a reader
// never sees half a key and two first users agree on one key.
DWORD CreateKey(const KeyFile& file)
{
    if (LONG result = CreateHiveFolder(file.hive))
        return static_cast<DWORD>(result);
    // The temporary file lies in the key's own folder because a hard link cannot cross file
    // systems. mkostemp replaces the X's in this string, which then names the real file.
    std::string temporary = file.path + ".XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return LastErrno();
    KeyHolder fresh;
    randombytes_buf(fresh.key.data(), fresh.key.size());
    DWORD result = ERROR_SUCCESS;
    // The mode is set with fchmod because mkostemp creates the file as 0600 and the umask does not
    // affect fchmod. The data is flushed before the link gives it its final name. EEXIST from link
    // counts as success: another process made the key first and this one is thrown away.
    if (::fchmod(fd.Get(), file.mode) != 0
        || ::write(fd.Get(), fresh.key.data(), fresh.key.size()) != static_cast<ssize_t>(fresh.key.size())
        || ::fsync(fd.Get()) != 0)
        result = LastErrno();
    else if (::link(temporary.c_str(), file.path.c_str()) != 0 && errno != EEXIST)
        result = LastErrno();
    ::unlink(temporary.c_str());
    return result;
}

DWORD GetKey(BYTE scope, bool createMissing, Key& key)
{
    const KeyFile file = KeyFileFor(scope);
    const bool machine = scope == kMachineScope;
    DWORD result = ReadKey(file, machine, key);
    if (result != ERROR_FILE_NOT_FOUND || !createMissing)
        return result;
    if (machine && !MayWriteMachineHive(file.hive))
        return ERROR_ACCESS_DENIED;
    if ((result = CreateKey(file)) != ERROR_SUCCESS)
        return result;
    // Reads the file again instead of using the key just generated. If two processes create at
    // once, the one whose link fails picks up the winner's key here.
    return ReadKey(file, machine, key);
}

// The scope byte comes first, then the description in UTF-8: user scope with "ab" gives 00 61 62.
// A null description equals an empty one. Changing this layout would make every stored value fail
// to open.
std::vector<BYTE> AssociatedData(BYTE scope, const wchar_t* dataDescription)
{
    const std::string description = WideToUtf8(dataDescription ? dataDescription : L"");
    std::vector<BYTE> data{scope};
    data.insert(data.end(), description.begin(), description.end());
    return data;
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

} // namespace

BOOL CryptProtectData(std::span<const BYTE> plainData, const wchar_t* dataDescription, DWORD flags,
                      std::vector<BYTE>& protectedData)
{
    // sodium_init returns 1 when it has already run, so a negative result alone is a failure.
    if (sodium_init() < 0)
        return Fail(ERROR_GEN_FAILURE);
    const BYTE scope = (flags & CRYPTPROTECT_LOCAL_MACHINE) ? kMachineScope : kUserScope;
    KeyHolder holder;
    if (DWORD error = GetKey(scope, true, holder.key))
        return Fail(error);
    const std::vector<BYTE> associated = AssociatedData(scope, dataDescription);
    std::vector<BYTE> sealed(kHeaderSize + plainData.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    sealed[0] = scope;
    BYTE* nonce = sealed.data() + 1;
    // A new nonce for each call: the same data sealed twice gives different bytes, and a nonce
    // must not repeat under one key.
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long sealedLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + kHeaderSize, &sealedLength, plainData.data(),
                                                   plainData.size(), associated.data(), associated.size(), nullptr,
                                                   nonce, holder.key.data())
        != 0)
        return Fail(ERROR_GEN_FAILURE);
    sealed.resize(kHeaderSize + sealedLength);
    protectedData = std::move(sealed);
    return TRUE;
}

BOOL CryptUnprotectData(std::span<const BYTE> protectedData, const wchar_t* dataDescription, DWORD,
                        std::vector<BYTE>& plainData)
{
    if (sodium_init() < 0)
        return Fail(ERROR_GEN_FAILURE);
    // The least valid length is 25 + 16 = 41 bytes, an empty value. Without this test the size
    // subtraction below could wrap around.
    if (protectedData.size() < kHeaderSize + crypto_aead_xchacha20poly1305_ietf_ABYTES
        || (protectedData[0] != kUserScope && protectedData[0] != kMachineScope))
        return Fail(ERROR_INVALID_DATA);
    const BYTE scope = protectedData[0];
    KeyHolder holder;
    // A key made now could not open a value sealed earlier, so a missing key is reported instead.
    if (DWORD error = GetKey(scope, false, holder.key))
        return Fail(error);
    const std::vector<BYTE> associated = AssociatedData(scope, dataDescription);
    const std::span<const BYTE> sealed = protectedData.subspan(kHeaderSize);
    std::vector<BYTE> plain(sealed.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES);
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plainLength, nullptr, sealed.data(), sealed.size(),
                                                   associated.data(), associated.size(), protectedData.data() + 1,
                                                   holder.key.data())
        != 0)
        return Fail(ERROR_INVALID_DATA);
    plain.resize(plainLength);
    // Reached once the tag has been verified, so the caller never receives unauthenticated bytes.
    plainData = std::move(plain);
    return TRUE;
}
