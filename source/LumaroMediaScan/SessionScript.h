#pragma once
// The import script of a session: its text from the install folder, the scripting
// database it sees as "host.database", and its Init and Uninit calls. The script
// host is not built yet: the database is not opened and no script loads, so the
// session runs as with a script that failed to load and the metadata reader gets
// none. This is the one place where the host will plug in.
#include "platform/com/HResult.h"

#include <string>

class SessionScript {
public:
    // Reads the UTF-8 file whole and ends the text with a line break. When the file
    // cannot be opened, logs "Failed to open " with the path and leaves the text empty.
    static std::wstring ReadText(const std::wstring& path);

    // Opens the scripting database over the data folder and the thread's store.
    HRESULT OpenDatabase(const std::wstring& dataFolder);
    // Loads the script ("javascript") and, when that succeeds, calls its Init.
    HRESULT Load(const std::wstring& text, const std::wstring& path);
    // Calls Uninit of a loaded script and closes it.
    void Close();
    bool IsLoaded() const { return loaded_; }

private:
    bool loaded_ = false;
};
