#pragma once
// The fixture the media graph suites share: the graph layer registered once, sound to
// SDL's dummy driver, folders of the test's own, media that ffmpeg makes there and a
// source over such a file for a graph the test builds itself.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/MediaGraph.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/SourceInterfaces.h"
#include "platform/dshow/installed/WmAsfReader.h"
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

    // The WM ASF Reader loaded with the file and added to the graph as "Source": a source
    // whose own pins carry the file's streams, for RenderFromFilter.
    static ComPtr<IBaseFilter> AddReaderOf(MediaGraph& graph, const std::wstring& path)
    {
        ComPtr<IBaseFilter> reader;
        ComPtr<IFileSourceFilter> file;
        if (FAILED(CoCreateInstance(WmAsfReader::Clsid, nullptr, CLSCTX_INPROC, IBaseFilter::Iid,
                                    reinterpret_cast<void**>(reader.GetAddressOf())))
            || FAILED(reader.As(&file)) || FAILED(file->Load(path.c_str(), nullptr))
            || FAILED(graph.Builder()->AddFilter(reader.Get(), L"Source")))
            return nullptr;
        return reader;
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-media-graph"};
};

} // namespace graph_test
