#pragma once
// What the scanner's import tests share: the library of a launcher's data folder as
// this process sees it, its objects, a look at its raw rows, and tagged MP3 files.
#include "LumaroMediaScan/StoreObjects.h"
#include "medialib/store/MediaStore.h"
#include "platform/com/HResult.h"
#include "platform/registry/Registry.h"
#include "support/LibraryStore.h"
#include "support/ScannerLauncher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace scan_test {

// A REG_DWORD / REG_SZ value of the product key in the hive.
void SetDwordValue(HKEY root, const wchar_t* name, DWORD value);
void SetTextValue(HKEY root, const wchar_t* name, const std::wstring& text);

using test_support::AddScanFolder;
using test_support::OpenLibrary;

// Every object of the library, shared or not.
MediaObjectList AllObjects(MediaStore& store);
// The object whose own "res" is the path, loaded; null when there is none.
std::unique_ptr<MediaObject> ObjectOfPath(MediaStore& store, const std::wstring& path);
std::unique_ptr<MediaObject> ObjectById(MediaStore& store, std::int64_t id);
// The direct children of the container, in id order, stubs as they are.
MediaObjectList ChildrenOf(MediaStore& store, std::int64_t containerId);

// The Edge rows and the sum of their update ids, read from the file itself.
struct EdgeSnapshot {
    long long rows = -1;
    long long updateIds = -1;
    bool operator==(const EdgeSnapshot&) const = default;
};
EdgeSnapshot ReadEdgeSnapshot(const std::string& databasePath);
// Runs the statements on the database file; false with a failure.
bool ExecuteSql(const std::string& databasePath, const std::string& sql);
// The first column of the query's first row, read from the file itself; -1 on failure.
long long QueryInteger(const std::string& databasePath, const std::string& sql);
// How many containers of the library file still wait for their folder art; -1 on failure.
long long PendingFolderArt(const std::string& libraryPath);
// Waits until the running scanner has emptied its queue and built every folder's art,
// then ends its session and awaits its exit: a failure names the step that failed.
testing::AssertionResult FinishImport(test_support::ScannerLauncher& launcher);

// A short MP3 with an ID3v2.3 title, artist and track number 1, made by ffmpeg.
bool MakeTaggedMp3(const std::string& path, const std::string& title, const std::string& artist);

} // namespace scan_test
