/*
 * Submits plays to the statistics service and holds on to them until it accepts them. Run adds a
 * play to pending_, copies the login, signs in through Handshake if this login has not been tried,
 * lets Submit post the whole list and then stores what is left. Handshake leaves a challenge and a
 * submission URL in members, which Submit uses in this run and in later ones. The login and its
 * handshakeStarted_ flag are shared between threads under loginLock_; badLogin_ is an atomic flag
 * that carries a refusal back to whoever calls TakeBadLogin.
 */
#include "Lumaro/library/AudioscrobblerClient.h"

#include "Lumaro/library/AudioscrobblerQueue.h"
#include "common/Settings.h"
#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "common/http/HttpClient.h"
#include "platform/com/ComPtr.h"
#include "platform/crypto/Md5.h"

#include <string_view>

namespace {

constexpr std::size_t kMaxAnswerBytes = 4095;
constexpr std::size_t kMaxHostCharacters = 2083;

// At most the first 4095 bytes of the answer.
std::string ReadAnswer(IStream* stream)
{
    std::string answer(kMaxAnswerBytes, '\0');
    ULONG total = 0;
    // A stream may hand over fewer bytes than asked for, so reading goes on until the limit, the
    // end or a failure. A failure keeps what came before it, and the caller sees just a shorter
    // answer.
    while (total < kMaxAnswerBytes) {
        ULONG read = 0;
        if (FAILED(stream->Read(answer.data() + total, static_cast<ULONG>(kMaxAnswerBytes - total), &read))
            || read == 0)
            break;
        total += read;
    }
    answer.resize(total);
    return answer;
}

// Line `index` (0 first) of the text; false when the text has fewer lines. A line ends
// at a line feed, and a carriage return just before it is not part of the line.
bool AnswerLine(std::string_view text, std::size_t index, std::string& line)
{
    // For "UPTODATE\nabc\nxyz" and index 1, the feed at 8 moves start to 9 and the next feed at 12
    // ends the line, giving "abc".
    std::size_t start = 0;
    for (std::size_t at = 0; at < index; ++at) {
        std::size_t feed = text.find('\n', start);
        if (feed == std::string_view::npos)
            return false;
        start = feed + 1;
    }
    std::string_view rest = text.substr(start);
    rest = rest.substr(0, rest.find('\n'));
    // The carriage return goes only when a line feed follows it; at the very end of the text it
    // stays in the line.
    if (!rest.empty() && rest.back() == '\r' && start + rest.size() < text.size())
        rest.remove_suffix(1);
    line.assign(rest);
    return true;
}

std::wstring FirstLine(std::string_view text)
{
    std::string line;
    AnswerLine(text, 0, line);
    return Utf8ToWide(line);
}

std::wstring Encoded(std::wstring text)
{
    UrlEncode(text);
    return text;
}

bool Md5Hex(const std::string& bytes, std::string& hex)
{
    return Md5HexDigest(bytes.data(), bytes.size(), hex);
}

// Fetches url (with a body, a form POST) and gives the start of the answer.
bool Request(const std::wstring& url, const std::string* body, CancelCheck* cancel, std::string& answer)
{
    ComPtr<IStream> stream;
    const auto* data = body ? reinterpret_cast<const BYTE*>(body->data()) : nullptr;
    auto length = body ? static_cast<DWORD>(body->size()) : 0;
    if (FAILED(HttpGetStream(url.c_str(), true, data, length, nullptr, nullptr, cancel, nullptr, stream.GetAddressOf(),
                             nullptr, nullptr))
        || !stream)
        return false;
    answer = ReadAnswer(stream.Get());
    return true;
}

} // namespace

std::size_t AudioscrobblerClient::LoadPending()
{
    pending_ = AudioscrobblerQueue::Load();
    return pending_.size();
}

void AudioscrobblerClient::SetLogin(const wchar_t* userName, const wchar_t* password)
{
    std::lock_guard lock(loginLock_);
    userName_ = userName ? userName : L"";
    password_ = password ? password : L"";
    handshakeStarted_ = false;
}

bool AudioscrobblerClient::TakeBadLogin()
{
    // Reading and clearing in one step keeps a refusal that the worker sets at the same moment
    // from being lost.
    return badLogin_.exchange(false);
}

void AudioscrobblerClient::Run(const ScrobbleRecord& play, CancelCheck* cancel)
{
    pending_.push_back(play);
    if (pending_.size() > AudioscrobblerQueue::kMaxStoredPlays)
        pending_.erase(pending_.begin());

    Login login;
    bool handshakeNeeded = false;
    {
        // The login is copied so that the lock is not held during the requests. Setting the flag
        // in the same locked step means that a SetLogin arriving during the handshake resets it
        // afterwards, and the next play signs in with the new login.
        std::lock_guard lock(loginLock_);
        login.userName = userName_;
        login.password = WideToUtf8(password_);
        handshakeNeeded = !handshakeStarted_;
        handshakeStarted_ = true;
    }

    bool submitted = false;
    // A failed sign-in also skips the submission for this play, and clearing the flag makes the
    // next play try again.
    if (handshakeNeeded && !Handshake(login, cancel)) {
        std::lock_guard lock(loginLock_);
        handshakeStarted_ = false;
    } else if (!submissionUrl_.empty()) {
        submitted = Submit(login, cancel);
    }

    if (submitted)
        pending_.clear();
    AudioscrobblerQueue::Store(pending_);
}

bool AudioscrobblerClient::Handshake(const Login& login, CancelCheck* cancel)
{
    std::wstring host = Settings::GetMachineString(kServiceUrlSetting, kMaxHostCharacters);
    if (login.userName.empty() || login.password.empty() || host.empty())
        return false;
    std::wstring url = host + L"/?hs=true&p=1.1&c=lmr&v=4.0&u=" + Encoded(login.userName);
    std::string answer;
    if (!Request(url, nullptr, cancel, answer))
        return false;

    if (answer.starts_with("UPTODATE") || answer.starts_with("UPDATE")) {
        std::string challenge;
        std::string submissionUrl;
        // Both lines are read before either member changes, so a cut-off answer cannot leave a new
        // challenge beside an old URL.
        if (!AnswerLine(answer, 1, challenge) || !AnswerLine(answer, 2, submissionUrl))
            return false;
        challenge_ = challenge;
        submissionUrl_ = Utf8ToWide(submissionUrl);
        return true;
    }
    if (answer.starts_with("FAILED")) {
        GetTraceLog().Error1(E_FAIL, L"Audioscrobbler signin failed", FirstLine(answer).c_str());
        return false;
    }
    if (answer.starts_with("BADUSER")) {
        GetTraceLog().Error(E_FAIL, L"Audioscrobbler signin failed, BADUSER");
        badLogin_ = true;
        return false;
    }
    return true;
}

bool AudioscrobblerClient::Submit(const Login& login, CancelCheck* cancel)
{
    std::string passwordDigest;
    std::string token;
    // The token is the hex MD5 of the password's hex MD5 followed by the challenge, so the
    // password itself is not sent.
    if (!Md5Hex(login.password, passwordDigest) || !Md5Hex(passwordDigest + challenge_, token))
        return false;
    std::string body = SubmissionBody(login, token);
    std::string answer;
    if (!Request(submissionUrl_, &body, cancel, answer))
        return false;

    if (answer.starts_with("OK"))
        return true;
    if (answer.starts_with("BADAUTH")) {
        GetTraceLog().Error(E_FAIL, L"Audioscrobbler post failed BADPASS");
        badLogin_ = true;
    } else if (answer.starts_with("FAILED")) {
        GetTraceLog().Error1(E_FAIL, L"Audioscrobbler post failed", FirstLine(answer).c_str());
    }
    return false;
}

std::string AudioscrobblerClient::SubmissionBody(const Login& login, const std::string& token) const
{
    std::wstring body = L"u=" + Encoded(login.userName) + L"&s=" + Utf8ToWide(token);
    for (std::size_t index = 0; index < pending_.size(); ++index) {
        const ScrobbleRecord& play = pending_[index];
        std::wstring at = L"[" + std::to_wstring(index) + L"]=";
        // A duration of 0 or less is sent as an empty field: 215 in the first play gives
        // "&l[0]=215", 0 gives "&l[0]=".
        std::wstring duration = play.duration > 0 ? std::to_wstring(play.duration) : std::wstring();
        body += L"&a" + at + Encoded(play.artist) + L"&t" + at + Encoded(play.title) + L"&b" + at + Encoded(play.album)
            + L"&m" + at + L"&l" + at + duration + L"&i" + at + FormatPlayTime(play.playedAt);
    }
    return WideToUtf8(body);
}
