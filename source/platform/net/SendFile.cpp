#include "platform/net/SendFile.h"

#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <sys/sendfile.h>

ssize_t SendFileNoSignal(int socket, int file, std::uint64_t offset, std::uint64_t count)
{
    // sendfile has no MSG_NOSIGNAL: SIGPIPE is held back on this thread while it runs,
    // and the one a departed peer raised is taken before it is let through. That is
    // whatever the call returns: a call that sent some blocks before it met the closed
    // socket answers the count it sent, with the signal already raised.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    auto at = static_cast<off_t>(offset);
    const ssize_t sent = sendfile(socket, file, &at, static_cast<std::size_t>(count));
    const int error = errno;
    sigset_t pending;
    if (!sigismember(&previous, SIGPIPE) && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE)) {
        const timespec none{};
        while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return sent;
}
