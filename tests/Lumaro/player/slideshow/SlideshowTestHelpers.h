#pragma once
// What the slideshow suites share: a recording event sink, items of a class and a
// resource, ffmpeg-made solid-colour pictures (64 x 48), and a show started on them
// with a 720 x 480 output.
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/player/ItemList.h"
#include "Lumaro/player/slideshow/Slideshow.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/RandomNumbers.h"
#include "medialib/didl/MediaObject.h"
#include "platform/d3d/Direct3DDevice9.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace slideshow_test {

class RecordingSink final : public IPlayerEventSink {
public:
    HRESULT RestoreOutput() override { return S_OK; }
    HRESULT FireEvent(const wchar_t* name) override
    {
        events.emplace_back(name);
        return S_OK;
    }
    OSDScreenMode GetDisplayMethod() override { return displayMethod; }
    HRESULT GetDevice(IDirect3DDevice9** out) override
    {
        *out = nullptr;
        return device ? device.CopyTo(out) : E_NOTIMPL;
    }
    HRESULT GetOverscan(float* left, float* right, float* top, float* bottom) override
    {
        *left = *right = *top = *bottom = 0.0f;
        return S_OK;
    }
    HRESULT GetMediaData(ISearchResultItem*, ISearchResultItemData** data) override
    {
        *data = nullptr;
        return E_NOTIMPL;
    }
    void EndBackgroundSlideshow() override { ++backgroundEnds; }

    // The events since the last call.
    std::vector<std::wstring> Take() { return std::exchange(events, {}); }

    std::vector<std::wstring> events;
    int backgroundEnds = 0;
    OSDScreenMode displayMethod = osmOverlay;
    // The frame's device that the Direct3D method hands out.
    ComPtr<IDirect3DDevice9> device;
};

using Events = std::vector<std::wstring>;

inline ComPtr<ISearchResultItem> ItemOf(const std::wstring& upnpClass, const std::wstring& resource)
{
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(upnpClass);
    object->SetContainer(false);
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(L"res");
    element->value.SetText(resource);
    object->AddElement(std::move(element));
    ComPtr<ISearchResultItem> item;
    EXPECT_EQ(BrowseItem::CreateForObject(object, item.GetAddressOf()), S_OK);
    return item;
}

// A solid colour drawn through scaling may be off by one in a channel.
inline void ExpectBlue(std::uint32_t pixel)
{
    EXPECT_EQ(pixel >> 24, 0xFFu);
    EXPECT_LE((pixel >> 16) & 0xFF, 2u);
    EXPECT_LE((pixel >> 8) & 0xFF, 2u);
    EXPECT_GE(pixel & 0xFF, 253u);
}

inline std::uint32_t PixelAt(const std::vector<std::uint32_t>& pixels, int width, int x, int y)
{
    return pixels[static_cast<size_t>(y) * width + x];
}

// The settings and the seed every show of these suites starts from.
inline void UseShowDefaults()
{
    Settings::MainProcessRecord().slideShowDelay = 6;
    Settings::MainProcessRecord().slideShowEffect = 1;
    SeedRandom15(7);
}

// A list of the picture files at these paths.
inline ComPtr<ItemList> PictureList(const std::vector<std::string>& paths)
{
    ComPtr<ItemList> list = MakeComObject<ItemList>();
    for (const std::string& path : paths)
        list->Append(ItemOf(L"object.item.imageItem.photo", Utf8ToWide(path)).Get());
    return list;
}

// The solid-colour pictures red, blue and lime made once per test, and copies of them
// under names of their own.
class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        for (const char* colour : {"red", "blue", "lime"})
            ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=" + std::string(colour) + ":s=64x48 -frames:v 1 "
                                                + folder.Path() + "/" + colour + ".png"));
        UseShowDefaults();
    }

    // A picture file of that colour under its own name, so that each one is told apart.
    std::wstring Picture(const std::string& colour, int number)
    {
        const std::string path = folder.Path() + "/" + colour + std::to_string(number) + ".png";
        std::filesystem::copy_file(folder.Path() + "/" + colour + ".png", path,
                                   std::filesystem::copy_options::overwrite_existing);
        return Utf8ToWide(path);
    }

    // The paths of pictures cycling through the three colours, and a list of them.
    std::vector<std::string> PicturePaths(int count)
    {
        std::vector<std::string> paths;
        static const char* const colours[] = {"red", "blue", "lime"};
        for (int i = 0; i < count; ++i)
            paths.push_back(WideToUtf8(Picture(colours[i % 3], i)));
        return paths;
    }
    ComPtr<ItemList> Pictures(int count) { return PictureList(PicturePaths(count)); }

    test_support::TemporaryFolder folder{"lumaro-slideshow"};
};

class ShowTest : public PictureFiles {
protected:
    void SetUp() override
    {
        PictureFiles::SetUp();
        show.SetOutputGeometry(0, 0, 720, 480, 1.0f);
        show.StartThread(&sink);
    }

    void TearDown() override { show.Shutdown(); }

    void Start(ItemList* list, LONG index, bool repeat = true, bool paused = false, bool shuffle = false)
    {
        ASSERT_EQ(show.Start(static_cast<ISearchResult*>(list), index, paused, shuffle, repeat), S_OK);
        Settle();
    }

    // Lets the loader finish and the show take the decoded pictures in.
    void Settle()
    {
        show.WaitForLoads();
        show.Tick(0);
    }

    std::wstring CurrentName() { return std::filesystem::path(show.GetCurrentPictureUrl()).stem().wstring(); }

    std::vector<std::uint32_t> Painted(int width = 720, int height = 480)
    {
        std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, 0xABABABABu);
        EXPECT_TRUE(show.PaintToBuffer(pixels.data(), width, height));
        return pixels;
    }

    RecordingSink sink;
    Slideshow show;
};

} // namespace slideshow_test
