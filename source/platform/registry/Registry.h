#pragma once
// The registry: a per-user hive ("UserHive.db" in the config folder) and a machine
// hive ("MachineHive.db" in the data folder), each one SQLite file that several
// processes may read and write at once. Keys form a tree under each hive's root;
// key paths separate their parts with "\". Key and value names compare without
// regard to case (Unicode simple case folding) and keep the case they were
// created with. Subkeys enumerate in case-insensitive name order, values in the
// order they were created. Every call reads the file, so another process's
// write is seen at the next read.
//
// A hive file that is not a database gives ERROR_BADDB and is never written. A
// hive file the caller may not write (the machine hive of another account) can
// be read; a write to it gives ERROR_ACCESS_DENIED. A missing hive reads as an
// empty one; the first write creates it (and its folder): the user hive with
// mode 0600, the machine hive with 0644.
//
// HKEY_CLASSES_ROOT names the machine hive's key "Software\Classes" and opens it for
// reading only, for every caller: a key opened below it cannot be written (ERROR_ACCESS_DENIED),
// and it reads ERROR_FILE_NOT_FOUND while that key does not exist. The one program part
// that fills it writes through HKEY_LOCAL_MACHINE.
#include "platform/com/HResult.h"
#include "platform/kernel/LastError.h"

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = DWORD;

namespace RegistryRoots {
extern HKEY__ CurrentUser;
extern HKEY__ LocalMachine;
extern HKEY__ ClassesRoot;
}

inline constexpr HKEY HKEY_CURRENT_USER = &RegistryRoots::CurrentUser;
inline constexpr HKEY HKEY_LOCAL_MACHINE = &RegistryRoots::LocalMachine;
inline constexpr HKEY HKEY_CLASSES_ROOT = &RegistryRoots::ClassesRoot;
// Where HKEY_CLASSES_ROOT lies in the machine hive.
inline constexpr wchar_t kClassesRootPath[] = L"Software\\Classes";

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_BADDB = 1009;
constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;
constexpr DWORD ERROR_KEY_DELETED = 1018;

// subKey null or empty opens another handle to `key` itself.
LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM desired, HKEY* result);

// Opens the key, creating it and any missing keys above it; a new key gets
// `keyClass`. disposition (optional) tells which happened.
LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD reserved, const wchar_t* keyClass, DWORD options,
                     REGSAM desired, const void* securityAttributes, HKEY* result, DWORD* disposition);

LONG RegCloseKey(HKEY key);

// valueName null or empty is the key's default value. Without a data buffer only
// the type and size are returned; a buffer smaller than the data gives
// ERROR_MORE_DATA with the needed size in *dataSize.
LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);

// Stores the bytes as given: REG_SZ data are wchar_t with their terminator, so a
// text of n characters is 4 * (n + 1) bytes.
LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);

LONG RegDeleteValueW(HKEY key, const wchar_t* valueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise), with its values.
LONG RegDeleteKeyW(HKEY key, const wchar_t* subKey);

// Deletes subKey with everything below it; with subKey null, deletes every
// subkey and value of `key` and keeps `key` itself.
LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey);

// Copies every value and subkey below source\subKey into destination (the
// destination's existing values of the same names are replaced), in one step.
LONG RegCopyTreeW(HKEY source, const wchar_t* subKey, HKEY destination);

// Adds the tree's subkeys and values below key\subKey (the keys of the path made where
// missing) in one transaction of the hive: all of it lands, or none of it when a write
// fails or the process ends half-way. A value already there keeps its type and data.
struct RegistryTree;
LONG RegAddTreeW(HKEY key, const wchar_t* subKey, const RegistryTree& tree);

// Sizes are in characters including the terminator on the way in and without it
// on the way out; keyClass may be null. lastWriteTime is not kept and must be null.
LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD* reserved, wchar_t* keyClass,
                   DWORD* classLength, void* lastWriteTime);

LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize);
