#include "LumaroControls/ListRowCache.h"

#include "platform/com/AsciiCase.h"

namespace {

constexpr LONG kLatePictureFrames = 5;

}

bool ListRowCache::Reserve(LONG count)
{
    if (count <= Size())
        return false;
    entries_.resize(static_cast<std::size_t>(count));
    MarkAllForLayout();
    return true;
}

bool ListRowCache::TakeLayout(LONG row)
{
    Entry& entry = EntryOf(row);
    if (entry.laidOutFor == row + 1)
        return false;
    entry.laidOutFor = row + 1;
    return true;
}

void ListRowCache::MarkAllForLayout()
{
    for (Entry& entry : entries_)
        entry.laidOutFor = 0;
}

bool ListRowCache::PictureAnswered(LONG& waits, bool ready)
{
    if (!ready) {
        if (waits < kLatePictureFrames)
            ++waits;
        return false;
    }
    const bool late = waits >= kLatePictureFrames;
    waits = 0;
    return late;
}

PictureMats PictureMatsFor(std::wstring_view path, bool classHasIcon)
{
    constexpr std::wstring_view kPng = L".png";
    const bool png =
        path.size() >= kPng.size() && EqualsIgnoringAsciiCase(path.substr(path.size() - kPng.size()), kPng);
    return {!png, !png, !png && !classHasIcon};
}
