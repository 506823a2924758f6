#pragma once
// The fixture the media graph suites share: the graph layer registered once, sound to
// SDL's dummy driver, folders of the test's own and media that ffmpeg makes there.
#include "Lumaro/graph/GraphLibrary.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace graph_test {

class MediaGraphFixture : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    // The file made by ffmpeg from the arguments, in the test's folder.
    std::wstring Clip(const char* name, const std::string& arguments)
    {
        const std::string path = fixtures_.File(name);
        EXPECT_TRUE(test_support::RunFfmpeg(arguments + " '" + path + "'"));
        return Utf8ToWide(path);
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-media-graph"};
};

} // namespace graph_test
