// The go-to worker: a small thread that jumps to a title and chapter ("T:2 C:5") or a
// time ("1:02:03") asked for by the player. A request replaces one the worker has not
// taken yet, so quick requests end in one jump to the last.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/DvdEngine.h"
#include "Lumaro/player/engine/EngineTestSeams.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "platform/dshow/core/Types.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

#include <climits>
#include <cwctype>
#include <string_view>

std::function<void(std::int64_t)> engine_test_seams::goToTaken;

namespace {

// Reads a text the way the C library's scanning reads "%d" and literal characters,
// without reading past the text's end; numbers beyond an int are clamped.
class GoToScanner {
public:
    explicit GoToScanner(std::wstring_view text) : text_(text) {}

    bool Literal(wchar_t c)
    {
        if (position_ >= text_.size() || text_[position_] != c)
            return false;
        ++position_;
        return true;
    }

    void SkipSpaces()
    {
        while (position_ < text_.size() && std::iswspace(text_[position_]))
            ++position_;
    }

    bool Number(int* value)
    {
        SkipSpaces();
        std::size_t at = position_;
        bool negative = false;
        if (at < text_.size() && (text_[at] == L'+' || text_[at] == L'-'))
            negative = text_[at++] == L'-';
        const std::size_t digitsStart = at;
        long long number = 0;
        while (at < text_.size() && text_[at] >= L'0' && text_[at] <= L'9') {
            if (number <= INT_MAX)
                number = number * 10 + (text_[at] - L'0');
            ++at;
        }
        if (at == digitsStart)
            return false;
        position_ = at;
        if (number > INT_MAX)
            number = negative ? static_cast<long long>(INT_MAX) + 1 : INT_MAX;
        *value = static_cast<int>(negative ? -number : number);
        return true;
    }

private:
    std::wstring_view text_;
    std::size_t position_ = 0;
};

// "T:%d C:%d"; what does not match keeps its default.
void ParseTitleChapter(std::wstring_view text, int* title, int* chapter)
{
    GoToScanner scanner(text);
    if (!scanner.Literal(L'T') || !scanner.Literal(L':') || !scanner.Number(title))
        return;
    scanner.SkipSpaces();
    if (scanner.Literal(L'C') && scanner.Literal(L':'))
        scanner.Number(chapter);
}

// "%d:%d:%d"; what does not match keeps its default.
void ParseTime(std::wstring_view text, int* hours, int* minutes, int* seconds)
{
    GoToScanner scanner(text);
    if (scanner.Number(hours) && scanner.Literal(L':') && scanner.Number(minutes) && scanner.Literal(L':'))
        scanner.Number(seconds);
}

} // namespace

void PlaybackEngine::RequestGoTo(const std::wstring& titleChapter, const std::wstring& time)
{
    {
        CriticalSectionLock hold(gotoLock_);
        gotoTitleChapter_ = titleChapter;
        gotoTime_ = time;
    }
    if (workerEvent_ != nullptr)
        SetEvent(workerEvent_);
}

DWORD PlaybackEngine::GoToWorkerStart(void* parameter)
{
    static_cast<PlaybackEngine*>(parameter)->GoToWorkerMain();
    return 0;
}

void PlaybackEngine::GoToWorkerMain()
{
    for (;;) {
        WaitForSingleObject(workerEvent_, INFINITE);
        if (workerStop_)
            return;
        ServeGoTo();
    }
}

void PlaybackEngine::ServeGoTo()
{
    std::wstring titleChapter;
    std::wstring time;
    {
        CriticalSectionLock hold(gotoLock_);
        titleChapter.swap(gotoTitleChapter_);
        time.swap(gotoTime_);
    }
    if (titleChapter.empty() && time.empty())
        return;
    if (stopped_) {
        if (engine_test_seams::goToTaken)
            engine_test_seams::goToTaken(-1);
        return;
    }
    int title = 1;
    int chapter = 1;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    ParseTitleChapter(titleChapter, &title, &chapter);
    ParseTime(time, &hours, &minutes, &seconds);
    const std::int64_t target =
        (static_cast<std::int64_t>(hours) * 3600 + static_cast<std::int64_t>(minutes) * 60 + seconds) * UNITS;

    bool graphPath = false;
    if (mediaKind_ == emkDvd) {
        if (currentDvd_ != nullptr) {
            if (!titleChapter.empty())
                currentDvd_->PlayAtTime(title, chapter, hours, minutes, seconds);
            else
                currentDvd_->Seek(target);
        }
    } else if (!quickTimeActive_) {
        activeGraph_->SetPositions(target);
        graphPath = true;
    }
    if (engine_test_seams::goToTaken)
        engine_test_seams::goToTaken(target);

    if (graphPath && displayMethod_ == osmXcard) {
        CriticalSectionLock hold(gotoLock_);
        if (gotoTitleChapter_.empty() && gotoTime_.empty())
            activeGraph_->ResyncRunningGraph();
    }
}
