/*
 * Checks that the fake media host hooks behave as a test sets them up. Once installed they are
 * what GetMediaHostHooks returns; they refuse the listed paths, and their probes give back the
 * chosen readouts and write a real picture file. Settings changed on the hooks object between
 * calls show in the next probe.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "medialib/metadata/MediaInfo.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "support/FakeMediaHostHooks.h"

namespace {

TEST(FakeMediaHostHooksTest, HandsOutProbesWhoseFramesAreJpegFiles)
{
    test_support::FakeMediaHostHooks hooks;
    hooks.probeReadouts.duration = 1'000'000'000;
    hooks.probeReadouts.title = L"Probe title";
    hooks.refusedPaths.insert(L"/t/no.avi");
    // Declared after hooks, so it is destroyed before the object it was given.
    test_support::ScopedMediaHostHooks installed(&hooks);
    MediaHostHooks* current = GetMediaHostHooks();
    ASSERT_EQ(current, &hooks);

    EXPECT_FALSE(current->IsPlayableFile(L"/t/no.avi"));
    EXPECT_TRUE(current->IsPlayableFile(L"/t/yes.avi"));
    MediaInfo info;
    EXPECT_FALSE(current->FillFromLookup(&info));

    folder_test::TemporaryFolder folder;
    const std::string target = folder.Path() + "clip.jpg";
    MediaProbePtr probe;
    ASSERT_EQ(current->ProbeMedia(0, L"/t/yes.avi", &probe), S_OK);
    EXPECT_EQ(probe->GetDuration(), 1'000'000'000);
    EXPECT_EQ(std::wstring(probe->GetTitle()), L"Probe title");
    ThumbnailRecord frame;
    ASSERT_EQ(probe->GrabFrame(std::wstring(target.begin(), target.end()).c_str(), &frame), S_OK);
    // The record has to describe the file really written, so its size is compared with the disk
    // and its stream is decoded.
    EXPECT_EQ(frame.size, std::filesystem::file_size(target));
    EXPECT_EQ(frame.width, 32u);
    ASSERT_TRUE(frame.source);
    std::unique_ptr<Bitmap> decoded;
    ASSERT_EQ(Bitmap::FromStream(frame.source.Get(), &decoded), S_OK);
    EXPECT_EQ(decoded->GetHeight(), 24);
    EXPECT_EQ(hooks.probedAudioFlags, std::vector<int>{0});

    hooks.probeResult = E_FAIL;
    MediaProbePtr failed;
    EXPECT_EQ(current->ProbeMedia(1, L"/t/yes.mp3", &failed), E_FAIL);
    EXPECT_FALSE(failed);
}

} // namespace
