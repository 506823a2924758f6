#pragma once
// Where one queue entry goes: the scanner's one decision about which entries are
// handed on, to whom, and which are dropped without effect. The session loop removes
// the entry afterwards whatever the answer (unless the session is paused).
#include "common/FileQueue.h"

#include <string>
#include <string_view>

enum class EntryAction {
    // Nothing to do: removed without effect.
    None,
    // A monitor change handed on twice before restarts (the scanner may have died on
    // it): dropped and logged, so one bad file cannot stop every later run.
    SkipHandedOn,
    ScanImagesFolder,
    WalkFolder,
    ProcessFile,
};

// What the routing asks of its caller, and the hand-on targets.
class QueueEntryHandler {
public:
    virtual bool IsFolder(const std::wstring& path) = 0;
    // Whether the path, and with walkUp its parent folders up to its scan folder, are
    // blacklisted.
    virtual bool IsBlacklisted(const std::wstring& path, bool walkUp) = 0;
    // Records the progress mark (the entry's Count plus one) before a file is handed on.
    virtual void MarkHandedOn(const FileQueueEntry& entry) = 0;
    virtual void HandOnImagesFolder() = 0;
    virtual void HandOnFolder(const FileQueueEntry& entry) = 0;
    virtual void HandOnFile(const FileQueueEntry& entry, bool clearBlacklist, bool blacklisted) = 0;
    virtual void ReportSkipped(const FileQueueEntry& entry) = 0;

protected:
    ~QueueEntryHandler() = default;
};

// Routes the entry and hands it on through the handler; answers what was done.
// - Requests (Type 0) of New or Import: an existing folder is walked, or scanned as
//   the Images folder when Filename + "/" is exactly imagesFolder; a file whose mark
//   is below kHandOnSettled gets its next mark and is processed (the blacklist cleared
//   for Import, else tested walking up); a settled file was handed on twice before
//   restarts and is skipped.
// - Requests of Modify, Delete or Rename: nothing.
// - Monitor changes (any other Type) of Import: nothing. Others below kHandOnSettled
//   get their next mark and are processed (blacklist tested walking up); settled ones
//   are skipped and reported.
EntryAction HandOnQueueEntry(const FileQueueEntry& entry, std::wstring_view imagesFolder, QueueEntryHandler& handler);
