#pragma once
// The main of a benchmark that runs in a private network namespace: outside one it
// re-runs itself with its arguments through the namespace launcher (or says why it is
// skipped, as the launcher reports), inside it runs the body. Header-only.
#include "support/PrivateNetwork.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace bench {

template <class Body>
int RunInPrivateNetwork(const char* name, const char* launcher, char** argv, Body body)
{
    if (IsPrivateNetwork())
        return body();
    if (const char* reason = std::getenv(NoPrivateNetworkVariable)) {
        std::printf("%s: skipped: %s\n", name, reason);
        return 0;
    }
    std::vector<char*> arguments{const_cast<char*>(launcher)};
    for (char** argument = argv; *argument != nullptr; ++argument)
        arguments.push_back(*argument);
    arguments.push_back(nullptr);
    execv(launcher, arguments.data());
    std::perror(launcher);
    return 1;
}

}
