#pragma once
// What the usage suites share: the application object on the fixture library (served by
// the in-process server) with that server's media ids, and the stored objects of a
// predefined container read back on the test thread.
#include "Lumaro/library/playlists/PlaylistTestHelpers.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace usage_test {

// Machine and user hives of its own, and the host with its in-process server's UDN.
class UsageTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The media id of the fixture object with that title.
    std::wstring MediaIdOf(const wchar_t* title) const;

    folder_test::IsolatedFolders folders;
    std::unique_ptr<playlist_test::LibraryHost> host;
    std::wstring udn;
};

// A small JPEG made in the folder, with the program's file types set to know ".jpg" (the
// program reads them at start-up); its path.
std::wstring MakePicture(const test_support::TemporaryFolder& folder);

// The container's objects whose "upnp:lmrmediaid" is mediaId.
std::vector<std::unique_ptr<MediaObject>> StoredFor(PredefinedContainerNumber container, const std::wstring& mediaId);
// The value of the element of the only such object; "(none)" when there is no single one.
std::wstring StoredValue(PredefinedContainerNumber container, const std::wstring& mediaId, const std::wstring& element,
                         const std::wstring& attribute = L"");
}
