#include "platform/crypto/CryptoThreadState.h"

#include "platform/kernel/Thread.h"

#include <openssl/crypto.h>

void FreeCryptoStateWithEachThread()
{
    // Frees nothing in a thread that never called the library.
    static const bool added = AddThreadHooks(nullptr, [] { OPENSSL_thread_stop(); });
    (void)added;
}
