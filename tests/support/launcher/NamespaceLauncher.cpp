// Runs a program in a private network namespace of its own: "launcher program
// arguments...". It is the CROSSCOMPILING_EMULATOR of suites that multicast, so ctest
// runs every case (and the discovery) through it, and parallel cases never share
// port 1900 or a fixed HTTP port. Each case also gets a /dev/shm of its own, where the
// programs' named kernel objects live, so a server started by one case never takes an
// event meant for another suite. Where no namespace can be made, the program still
// runs, with the reason in LUMARO_NO_PRIVATE_NETWORK so that its cases skip.
#include "support/PrivateNetwork.h"
#include "support/PrivateSharedMemory.h"

#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: launcher program [arguments...]\n", stderr);
        return 2;
    }
    std::string failure = EnterPrivateNetwork();
    if (failure.empty())
        failure = EnterPrivateSharedMemory();
    if (!failure.empty())
        setenv(NoPrivateNetworkVariable, failure.c_str(), 1);
    else
        unsetenv(NoPrivateNetworkVariable);
    execv(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
