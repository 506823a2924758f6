/*
 * Turns errno into an HRESULT by way of its Win32 error code.
 */
#include "platform/net/SocketError.h"

#include "platform/kernel/LastError.h"

#include <cerrno>

HRESULT SocketErrorResult(int error)
{
    return HRESULT_FROM_WIN32(Win32ErrorFromErrno(error));
}

HRESULT LastSocketError()
{
    return SocketErrorResult(errno);
}
