#pragma once
// Mutexes, events and file mappings. A named object is shared by every process
// that opens its name (see ObjectName.h) and lives while any process holds a
// handle or a view of it: an object that no process has open is fresh. Opening
// an existing name sets ERROR_ALREADY_EXISTS; creating it sets ERROR_SUCCESS; a
// name that belongs to an object of another kind fails with ERROR_INVALID_HANDLE.
// Without a name (null or empty) the object is local to the process; local
// events can be waited for together with threads in one WaitForMultipleObjects.
#include "platform/kernel/Handle.h"
#include "platform/kernel/Security.h"

#include <cstddef>

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// A recursive mutex; a thread or process that ends while owning it leaves it
// abandoned, and the next waiter gets it with WAIT_ABANDONED. initialOwner takes
// ownership only when this call created the object.
HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, const wchar_t* name);
BOOL ReleaseMutex(HANDLE mutex);

// A manual-reset event stays signalled until reset; an auto-reset event lets one
// waiter through and resets itself.
HANDLE CreateEventW(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const wchar_t* name);
// Opens an existing named event; ERROR_FILE_NOT_FOUND when no process has it open.
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, const wchar_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// file is INVALID_HANDLE_VALUE for shared memory (zero-filled when fresh) or a
// file handle (FileHandle.h): a read-write mapping grows a shorter file with
// zeros to the asked size, and a size of 0 maps the whole file.
HANDLE CreateFileMappingW(HANDLE file, const SECURITY_ATTRIBUTES* attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, const wchar_t* name);
// bytes 0 maps to the end of the mapping; the offset is a multiple of the page size.
// A view keeps its mapping alive after the mapping's handle is closed.
void* MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, std::size_t bytes);
BOOL UnmapViewOfFile(const void* baseAddress);
