#pragma once
// A second media server on the network for the end-to-end suite: MiniDLNA on "lo" (inside
// the suite's private network namespace) under the friendly name kToneServerName, serving
// one tagged MP3 of its own tone from a folder of its own. The main program lists other
// servers, never a second Lumaro server of its own machine, and MiniDLNA costs far less
// than a second sanitizer-built server. Nothing here asserts.
#include "integration/IntegrationHelpers.h"
#include "support/TemporaryFolder.h"

#include <memory>
#include <string>

namespace integration {

inline constexpr char kToneServerName[] = "Tone Server";
inline constexpr char kToneServerTrack[] = "Peer Tone";
inline constexpr double kToneServerFrequency = 990;
inline constexpr int kToneServerSeconds = 60;

class ToneServer {
public:
    ToneServer() = default;
    ~ToneServer();
    ToneServer(const ToneServer&) = delete;
    ToneServer& operator=(const ToneServer&) = delete;

    // Makes the track and the configuration, starts the server and waits until its
    // content directory lists the track.
    bool Start();
    // Its output and log, for a failure's message.
    std::string Output() const;

private:
    test_support::TemporaryFolder folder_{"lumaro-tone-server"};
    std::unique_ptr<BackgroundClient> server_;
};

} // namespace integration
