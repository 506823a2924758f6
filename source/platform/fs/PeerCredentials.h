#pragma once
// Who is at the other end of a Unix socket, as the kernel recorded it at connect time.
#include <sys/types.h>

// False with the last error set when the socket has no peer credentials.
bool GetPeerUser(int socket, uid_t* user);
