/*
 * Checks where a file queue entry is sent and how far up the folder tree the blacklist is
 * searched. HandOnQueueEntry gets its facts from a handler and acts through the same handler, so a
 * recording one reveals both the decision and the exact order of calls. The second test drives
 * IsListedWalkingUp with two predicates and records the paths it asks about. Both tests are tables
 * that touch no real files.
 */
#include <gtest/gtest.h>

#include "LumaroMediaScan/BlacklistWalk.h"
#include "LumaroMediaScan/QueueEntryRouting.h"

#include <set>
#include <string>
#include <vector>

namespace {

// Ends in a slash, while the queue entries name the folder without one; the routing has to match
// the two all the same.
constexpr wchar_t kImages[] = L"/d/Images/";

// Answers from fixed sets and writes down every call, in order.
class RecordingHandler : public QueueEntryHandler {
public:
    // Holds "/d/images" as well, so that a folder differing from the Images folder only in case is
    // shown to be walked like an ordinary one.
    std::set<std::wstring> folders{L"/m/Media/Album", L"/d/Images", L"/d/images"};
    std::set<std::wstring> blacklisted{L"/m/Media/bad.mp3"};
    std::vector<std::wstring> calls;

    // Not recorded, so the expected call lists say nothing about when or how often the routing
    // asks this.
    bool IsFolder(const std::wstring& path) override { return folders.count(path) != 0; }
    bool IsBlacklisted(const std::wstring& path, bool walkUp) override
    {
        calls.push_back(L"blacklist " + path + (walkUp ? L" up" : L""));
        return blacklisted.count(path) != 0;
    }
    void MarkHandedOn(const FileQueueEntry& entry) override { calls.push_back(L"mark " + entry.filename); }
    void HandOnImagesFolder() override { calls.push_back(L"images"); }
    void HandOnFolder(const FileQueueEntry& entry) override { calls.push_back(L"walk " + entry.filename); }
    void HandOnFile(const FileQueueEntry& entry, bool clearBlacklist, bool blacklisted) override
    {
        // Suffixes are added in a fixed order, " clear" before " listed", and the expected texts
        // depend on it.
        calls.push_back(L"process " + entry.filename + (clearBlacklist ? L" clear" : L"")
                        + (blacklisted ? L" listed" : L""));
    }
    void ReportSkipped(const FileQueueEntry& entry) override { calls.push_back(L"skipped " + entry.filename); }
};

// For type 0, folders are walked whatever their count, new or imported files are processed, and
// changes, deletions and renames do nothing. Type 1 entries are processed as files even when the
// path is a folder, and an import of that type does nothing. An imported file skips the blacklist
// question and asks for its listing to be cleared instead. In each processed row the mark comes
// first, ahead of the blacklist question and the processing. With count 2, a type 0 file is
// dropped silently while type 1 reports it as skipped.
TEST(QueueEntryRoutingTest, EachEntryGoesWhereItBelongs)
{
    const struct {
        LONG type;
        FileChangeType change;
        const wchar_t* path;
        LONG count;
        EntryAction action;
        std::vector<std::wstring> calls;
    } cases[] = {
        {0, fctNew, L"/m/Media/Album", 0, EntryAction::WalkFolder, {L"walk /m/Media/Album"}},
        {0, fctImport, L"/m/Media/Album", 3, EntryAction::WalkFolder, {L"walk /m/Media/Album"}},
        {0, fctImport, L"/d/Images", 0, EntryAction::ScanImagesFolder, {L"images"}},
        {0, fctImport, L"/d/images", 0, EntryAction::WalkFolder, {L"walk /d/images"}},
        {0,
         fctNew,
         L"/m/Media/a.mp3",
         0,
         EntryAction::ProcessFile,
         {L"mark /m/Media/a.mp3", L"blacklist /m/Media/a.mp3 up", L"process /m/Media/a.mp3"}},
        {0,
         fctNew,
         L"/m/Media/bad.mp3",
         0,
         EntryAction::ProcessFile,
         {L"mark /m/Media/bad.mp3", L"blacklist /m/Media/bad.mp3 up", L"process /m/Media/bad.mp3 listed"}},
        {0,
         fctImport,
         L"/m/Media/bad.mp3",
         0,
         EntryAction::ProcessFile,
         {L"mark /m/Media/bad.mp3", L"process /m/Media/bad.mp3 clear"}},
        {0, fctNew, L"/m/Media/a.mp3", 2, EntryAction::None, {}},
        {0, fctModify, L"/m/Media/a.mp3", 0, EntryAction::None, {}},
        {0, fctDelete, L"/m/Media/a.mp3", 0, EntryAction::None, {}},
        {0, fctRename, L"/m/Media/a.mp3", 0, EntryAction::None, {}},
        {0, fctDelete, L"/m/Media/Album", 0, EntryAction::None, {}},
        {1,
         fctModify,
         L"/m/Media/a.mp3",
         0,
         EntryAction::ProcessFile,
         {L"mark /m/Media/a.mp3", L"blacklist /m/Media/a.mp3 up", L"process /m/Media/a.mp3"}},
        {1,
         fctNew,
         L"/m/Media/Album",
         0,
         EntryAction::ProcessFile,
         {L"mark /m/Media/Album", L"blacklist /m/Media/Album up", L"process /m/Media/Album"}},
        {1,
         fctDelete,
         L"/m/Media/bad.mp3",
         0,
         EntryAction::ProcessFile,
         {L"mark /m/Media/bad.mp3", L"blacklist /m/Media/bad.mp3 up", L"process /m/Media/bad.mp3 listed"}},
        {1,
         fctRename,
         L"/m/Media/a.mp3",
         0,
         EntryAction::ProcessFile,
         {L"mark /m/Media/a.mp3", L"blacklist /m/Media/a.mp3 up", L"process /m/Media/a.mp3"}},
        {1, fctImport, L"/m/Media/a.mp3", 0, EntryAction::None, {}},
        // Handed on before a restart: once more, then never again.
        {1,
         fctNew,
         L"/m/Media/a.mp3",
         1,
         EntryAction::ProcessFile,
         {L"mark /m/Media/a.mp3", L"blacklist /m/Media/a.mp3 up", L"process /m/Media/a.mp3"}},
        {1, fctNew, L"/m/Media/a.mp3", 2, EntryAction::SkipHandedOn, {L"skipped /m/Media/a.mp3"}},
        {2,
         fctModify,
         L"/m/Media/a.mp3",
         0,
         EntryAction::ProcessFile,
         {L"mark /m/Media/a.mp3", L"blacklist /m/Media/a.mp3 up", L"process /m/Media/a.mp3"}},
    };
    // Several rows share a path, so a failure is identified by its row number.
    int row = 0;
    for (const auto& c : cases) {
        FileQueueEntry entry;
        entry.type = c.type;
        entry.fileChangeType = c.change;
        entry.filename = c.path;
        entry.count = c.count;
        // A new handler for each row keeps the calls of one row out of the next.
        RecordingHandler handler;
        EXPECT_EQ(HandOnQueueEntry(entry, kImages, handler), c.action) << "row " << row;
        EXPECT_EQ(handler.calls, c.calls) << "row " << row;
        ++row;
    }
}

// The path itself is asked first, then each parent up to and including the scan folder. For
// "/m/Media/A/b.mp3" that means the file, "/m/Media/A" and "/m/Media"; a listed "/m" lies above
// the scan folder and has no effect. Outside any scan folder the walk ends below the root, so a
// listed "/" is not consulted. A hit ends the walk at once.
TEST(QueueEntryRoutingTest, BlacklistWalkStopsAtTheScanFolderOrTheRoot)
{
    const std::set<std::wstring> scanFolders{L"/m/Media"};
    const struct {
        const wchar_t* path;
        bool walkUp;
        std::set<std::wstring> listed;
        bool expected;
        // The paths expected to be looked up, in order, which also proves where the walk stopped.
        std::vector<std::wstring> asked;
    } cases[] = {
        {L"/m/Media/A/b.mp3", false, {L"/m/Media/A"}, false, {L"/m/Media/A/b.mp3"}},
        {L"/m/Media/A/b.mp3", true, {L"/m/Media/A"}, true, {L"/m/Media/A/b.mp3", L"/m/Media/A"}},
        {L"/m/Media/A/b.mp3", true, {L"/m/Media"}, true, {L"/m/Media/A/b.mp3", L"/m/Media/A", L"/m/Media"}},
        {L"/m/Media/A/b.mp3", true, {L"/m"}, false, {L"/m/Media/A/b.mp3", L"/m/Media/A", L"/m/Media"}},
        {L"/x/y/c.mp3", true, {L"/"}, false, {L"/x/y/c.mp3", L"/x/y", L"/x"}},
        {L"/m/Media/b.mp3", true, {L"/m/Media/b.mp3"}, true, {L"/m/Media/b.mp3"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> asked;
        // Records each question before answering it. The view is copied into a string because a
        // std::set of std::wstring with the default comparison cannot be searched by a view.
        const auto listed = [&](std::wstring_view path) {
            asked.emplace_back(path);
            return c.listed.count(std::wstring(path)) != 0;
        };
        const auto isScanFolder = [&](std::wstring_view path) { return scanFolders.count(std::wstring(path)) != 0; };
        EXPECT_EQ(IsListedWalkingUp(c.path, c.walkUp, listed, isScanFolder), c.expected) << c.path;
        EXPECT_EQ(asked, c.asked) << c.path;
    }
}

} // namespace
