/*
 * Runs CoverArt::Download against the local server and compares the path that was requested, the
 * returned value and the presence of the target file.
 */
#include "medialib/metadata/online/CoverDownload.h"
#include "../TagTestHelpers.h"
#include "OnlineTestHelpers.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace online_test;
using test_support::HttpReply;

TEST_F(OnlineLookupTest, CoverDownloadsFetchTheLargerPictureAndStoreOnlyPictures)
{
    struct Case {
        const char* what;
        std::string urlPath;
        // The reply is queued under this path, not under urlPath, so a cov75 address that was not
        // rewritten would find no answer.
        std::string fetchedPath;
        std::string body;
        bool stored;
    };
    const std::string jpeg = tag_test::Picture(8, 6, false);
    const Case cases[] = {
        {"cov75 becomes cov250", "/images/P/B0001.01._SCLZZZZZZZ_cov75_.jpg",
         "/images/P/B0001.01._SCLZZZZZZZ_cov250_.jpg", jpeg, true},
        {"only the first cov75", "/cov75/cov75.jpg", "/cov250/cov75.jpg", jpeg, true},
        {"other URLs stay", "/images/large.jpg", "/images/large.jpg", jpeg, true},
        {"a body that is no picture", "/images/broken.jpg", "/images/broken.jpg", "<html>no</html>", false},
    };
    test_support::TemporaryFolder folder;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Even the HTML body is sent as image/jpeg, so its refusal has to come from the content
        // and not from the declared type.
        HttpReply reply = HttpReply::Ok(c.body, "image/jpeg");
        reply.pathPrefix = c.fetchedPath;
        server.Add(reply);
        // Each case gets its own target, so a file left by an earlier case can't satisfy the
        // check.
        const std::string target = folder.File("cover" + std::to_string(index++) + ".jpg");
        EXPECT_EQ(CoverArt::Download(Utf8ToWide(server.Url(c.urlPath)), Utf8ToWide(target)), c.stored);
        EXPECT_EQ(server.Requests().back().Target(), c.fetchedPath);
        EXPECT_EQ(std::filesystem::exists(target), c.stored);
    }
    EXPECT_FALSE(CoverArt::Download(Utf8ToWide(server.Url("/missing.jpg")), Utf8ToWide(folder.File("x.jpg"))));
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.jpg")));
}

} // namespace
