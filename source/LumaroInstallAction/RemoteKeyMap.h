#pragma once
// The remote-control key map "irremote.ini" for an outside IR receiver program:
// section "Applications" with the key "Lumaro" (empty), then section "Lumaro"
// with one key stroke or application command per remote button.
#include <string>

// Writes the entries in their fixed order into the file; false when one of the
// writes failed (the others are still made).
bool WriteRemoteKeyMap(const std::wstring& path);
