/*
 * Chooses the handler call for an entry by its type, change type and count, and for requests also
 * by whether the path is a folder. Requests and monitor changes take separate paths, but both
 * record the mark before handing on a file, so an entry that brings the scanner down still counts
 * as tried.
 */
#include "LumaroMediaScan/QueueEntryRouting.h"

#include "LumaroMediaScan/HandOnMark.h"

namespace {

EntryAction HandOnRequest(const FileQueueEntry& entry, std::wstring_view imagesFolder, QueueEntryHandler& handler)
{
    if (entry.fileChangeType != fctNew && entry.fileChangeType != fctImport)
        return EntryAction::None;
    // Folders are tested before the count, so they get no mark and the limit does not stop them.
    if (handler.IsFolder(entry.filename)) {
        if (entry.filename + L"/" == imagesFolder) {
            handler.HandOnImagesFolder();
            return EntryAction::ScanImagesFolder;
        }
        handler.HandOnFolder(entry);
        return EntryAction::WalkFolder;
    }
    if (entry.count >= kHandOnSettled)
        return EntryAction::None;
    handler.MarkHandedOn(entry);
    const bool clearBlacklist = entry.fileChangeType == fctImport;
    // For an Import the lookup is skipped, so clearBlacklist and blacklisted are not both true.
    const bool blacklisted = !clearBlacklist && handler.IsBlacklisted(entry.filename, true);
    handler.HandOnFile(entry, clearBlacklist, blacklisted);
    return EntryAction::ProcessFile;
}

EntryAction HandOnMonitorChange(const FileQueueEntry& entry, QueueEntryHandler& handler)
{
    if (entry.fileChangeType == fctImport)
        return EntryAction::None;
    if (entry.count >= kHandOnSettled) {
        handler.ReportSkipped(entry);
        return EntryAction::SkipHandedOn;
    }
    handler.MarkHandedOn(entry);
    handler.HandOnFile(entry, false, handler.IsBlacklisted(entry.filename, true));
    return EntryAction::ProcessFile;
}

} // namespace

EntryAction HandOnQueueEntry(const FileQueueEntry& entry, std::wstring_view imagesFolder, QueueEntryHandler& handler)
{
    if (entry.type == FileQueueRequest)
        return HandOnRequest(entry, imagesFolder, handler);
    return HandOnMonitorChange(entry, handler);
}
