/*
 * Asks the kernel for the peer's credentials with SO_PEERCRED and hands out the user id; on
 * failure *user stays untouched.
 */
#include "platform/fs/PeerCredentials.h"

#include "platform/kernel/LastError.h"

#include <cerrno>

#include <sys/socket.h>

bool GetPeerUser(int socket, uid_t* user)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return false;
    }
    *user = peer.uid;
    return true;
}
