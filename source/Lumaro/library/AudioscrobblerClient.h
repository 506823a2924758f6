#pragma once
// The listening-statistics client: keeps the plays the service has not accepted yet
// (at most ten, oldest first), signs in with the user's login when needed and submits
// the whole list after every play, and mirrors the list into the user's hive whenever a
// submission did not succeed.
//
// The service's handshake host is the machine setting "AudioscrobblerUrl"
// ("scheme://host[:port]"); while it is empty nothing is sent and plays only
// accumulate. The login lives in memory only and never reaches the log.
//
// Threads: Run runs on the statistics queue's worker only; SetLogin and TakeBadLogin
// on the interface thread. LoadPending runs during the start-up, before any play is queued.
#include "Lumaro/library/ScrobbleRecord.h"
#include "common/http/HttpCallbacks.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

class AudioscrobblerClient {
public:
    static constexpr wchar_t kServiceUrlSetting[] = L"AudioscrobblerUrl";

    // Replaces the pending plays with the stored ones; gives how many there are.
    std::size_t LoadPending();
    // A null text counts as empty. The next play signs in again, even for the same login.
    void SetLogin(const wchar_t* userName, const wchar_t* password);
    // True once after each refusal of the user name or password.
    bool TakeBadLogin();

    // Adds the play, signs in when this login has not tried yet, submits every pending
    // play and stores what was not accepted. cancel stops the requests. Outcomes are
    // logged, never returned.
    void Run(const ScrobbleRecord& play, CancelCheck* cancel);

private:
    struct Login {
        std::wstring userName;
        std::string password;
    };

    // True when the handshake gave a challenge and a submission URL, or an answer of
    // another form that leaves the earlier ones.
    bool Handshake(const Login& login, CancelCheck* cancel);
    // True when the service accepted the pending plays.
    bool Submit(const Login& login, CancelCheck* cancel);
    std::string SubmissionBody(const Login& login, const std::string& token) const;

    std::mutex loginLock_;
    std::wstring userName_;
    std::wstring password_;
    bool handshakeStarted_ = false;

    std::atomic<bool> badLogin_{false};

    // Worker thread only.
    std::string challenge_;
    std::wstring submissionUrl_;
    std::vector<ScrobbleRecord> pending_;
};
