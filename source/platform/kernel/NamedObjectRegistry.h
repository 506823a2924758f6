#pragma once
// One object per name in this process: every handle of a name shares its
// mapping and state, as every handle of a Windows object reaches one object.
#include "platform/kernel/Handle.h"
#include "platform/kernel/KernelObject.h"

#include <functional>
#include <memory>
#include <string>

// A null or empty name gives an empty POSIX name (a local object). A name that
// cannot name an object ("/" or NUL inside) gives false and ERROR_INVALID_NAME.
bool PosixNameOf(const wchar_t* name, std::string& posixName);

struct OpenedObject {
    std::shared_ptr<KernelObject> object;
    bool existed = false;
};

// A handle to this process's object of the name, or to the object `open`
// makes or opens (null object: failure, last error set by `open`); an empty
// name always gets a new local object. isRightKind tells whether an object
// found in this process may be returned; otherwise the call fails with
// ERROR_INVALID_HANDLE. Sets ERROR_ALREADY_EXISTS or ERROR_SUCCESS.
HANDLE HandleForNamedObject(const std::string& posixName, const std::function<bool(const KernelObject&)>& isRightKind,
                            const std::function<OpenedObject()>& open);
