#pragma once
// "Another computer" for a test inside its private network namespace: a child network
// namespace joined to the test's by the veth pair lmr0 (192.0.2.1, the test's side) and
// lmr1 (192.0.2.2, the other side), both ends up with multicast on and the multicast
// route on each side, and one program running in it with an environment of its own
// (its data folder and machine hive). The test's namespace then holds "lo" and lmr0,
// which the private-network guard accepts. Header-only and free of gtest.
#include "ChildProcess.h"
#include "PrivateNetwork.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <sched.h>
#include <unistd.h>

inline constexpr char OtherComputerAddress[] = "192.0.2.2";
inline constexpr char TestSideAddress[] = "192.0.2.1";

class OtherComputer {
public:
    OtherComputer() = default;
    OtherComputer(const OtherComputer&) = delete;
    OtherComputer& operator=(const OtherComputer&) = delete;
    ~OtherComputer() { Stop(); }

    // environment: "NAME=value" entries set before the program starts. False when a
    // step failed (nothing is left running then).
    bool Start(const std::string& program, const std::vector<std::string>& environment)
    {
        const SignalPipe unshared;
        const SignalPipe configured;
        pid_ = StartChild([&] {
            if (unshare(CLONE_NEWNET) != 0)
                return ChildFailed;
            unshared.Signal();
            if (!configured.Await())
                return ChildFailed;
            const std::string own = std::string(" dev ") + VethPeerName;
            if (!RunIpCommand("link set lo up multicast on") || !RunIpCommand("addr add 192.0.2.2/24" + own)
                || !RunIpCommand("link set" + own + " up multicast on")
                || !RunIpCommand("route add 239.0.0.0/8" + own + " src " + OtherComputerAddress))
                return ChildFailed;
            for (const std::string& variable : environment) {
                const std::size_t equals = variable.find('=');
                setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 1);
            }
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            return ChildFailed;
        });
        paired_ = pid_ > 0 && unshared.Await()
            && RunIpCommand(std::string("link add ") + VethName + " type veth peer name " + VethPeerName + " netns "
                            + std::to_string(pid_));
        const bool joined = paired_ && RunIpCommand(std::string("addr add 192.0.2.1/24 dev ") + VethName)
            && RunIpCommand(std::string("link set ") + VethName + " up multicast on")
            && RunIpCommand(std::string("route add 239.255.255.250/32 dev ") + VethName + " src " + TestSideAddress);
        if (joined)
            configured.Signal();
        else
            Stop();
        return joined;
    }

    // Sends a signal without waiting: SIGSTOP holds the program (a server that stops
    // answering), SIGCONT lets it go on.
    void Signal(int signalNumber) const
    {
        if (pid_ > 0)
            kill(pid_, signalNumber);
    }

    // Ends the program and removes the veth pair. The child's namespace, and with it
    // the pair, is torn down by the kernel some time after the program ended; removed
    // here, the names are free for the next computer at once.
    void Stop(int signalNumber = SIGTERM)
    {
        if (pid_ > 0) {
            kill(pid_, signalNumber);
            WaitChild(std::exchange(pid_, -1));
        }
        if (std::exchange(paired_, false))
            RunIpCommand(std::string("link delete ") + VethName);
    }

private:
    pid_t pid_ = -1;
    bool paired_ = false;
};
