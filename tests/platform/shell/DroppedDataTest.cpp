/*
 * Tests both directions of dropped data: building a data object from files and texts, and reading
 * file paths out of a URI list. What CreateDroppedData offers is inspected as raw bytes and also
 * read back through GetDroppedFiles. ForeignList feeds the reader a handwritten list that the
 * builder would not produce.
 */
#include <gtest/gtest.h>

#include "platform/com/ComObject.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/shell/DroppedData.h"
#include "platform/text/Utf.h"
#include "platform/window/ClipboardFormats.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class DroppedDataTest : public ::testing::Test {
protected:
    // Declared before the variable that takes its path, and so destroyed after it. Each test gets
    // a fresh pair.
    folder_test::TemporaryFolder runtime_;
    folder_test::ScopedEnvironment runtimeVariable_{"LUMARO_RUNTIME_DIR", runtime_.Path()};
};

FORMATETC Request(UINT format)
{
    // An index of -1 asks for the whole content. The cast loses nothing, since format numbers fit
    // in 16 bits.
    return FORMATETC{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// The format's bytes up to the terminator; "absent" when the data does not give it.
std::string Bytes(IDataObject* data, const wchar_t* formatName)
{
    FORMATETC request = Request(RegisterClipboardFormatW(formatName));
    STGMEDIUM medium{};
    // Both calls must agree: a format that is announced but not delivered also counts as absent.
    if (data->QueryGetData(&request) != S_OK || data->GetData(&request, &medium) != S_OK)
        return "absent";
    const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal));
    // The block may be larger than its text and need not hold a terminator, so the search for one
    // is bounded by the block's size.
    std::string text(bytes, strnlen(bytes, GlobalSize(medium.hGlobal)));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return text;
}

TEST_F(DroppedDataTest, FilesBecomeAUriListAndTextsOneText)
{
    // The names hold characters that a URI must escape: the space, the percent sign, and # and ?,
    // which would otherwise start a fragment or a query. Letters outside ASCII are escaped byte by
    // byte in UTF-8, so ü becomes %C3%BC, while slashes stay.
    const std::vector<std::string> files{"/music/A b/Grüße 100%.mp3", "/video/x#y?.mkv"};
    const ComPtr<IDataObject> data = CreateDroppedData(files, {"first line", "second"});
    ASSERT_TRUE(data);
    EXPECT_EQ(Bytes(data.Get(), kUriListFormat),
              "file:///music/A%20b/Gr%C3%BC%C3%9Fe%20100%25.mp3\r\nfile:///video/x%23y%3F.mkv\r\n");
    EXPECT_EQ(Bytes(data.Get(), kUtf8TextFormat), "first line\nsecond");
    std::vector<std::wstring> paths;
    ASSERT_EQ(GetDroppedFiles(data.Get(), &paths), S_OK);
    // Reading the list back undoes the escapes and gives the original paths.
    EXPECT_EQ(paths, (std::vector<std::wstring>{Utf8ToWide(files[0]), L"/video/x#y?.mkv"}));

    // Other formats, aspects and media are not given.
    FORMATETC unicode = Request(CF_UNICODETEXT);
    EXPECT_EQ(data->QueryGetData(&unicode), DV_E_FORMATETC);
    FORMATETC icon = Request(RegisterClipboardFormatW(kUriListFormat));
    // Format and medium are still the ones offered, so only the aspect can cause the refusal.
    icon.dwAspect = 4;
    EXPECT_EQ(data->QueryGetData(&icon), DV_E_FORMATETC);
}

TEST_F(DroppedDataTest, OnlyTheFormatsOfWhatWasDroppedAreOffered)
{
    const ComPtr<IDataObject> files = CreateDroppedData({"/a.mp3"}, {});
    EXPECT_EQ(Bytes(files.Get(), kUtf8TextFormat), "absent");
    const ComPtr<IDataObject> text = CreateDroppedData({}, {"words"});
    EXPECT_EQ(Bytes(text.Get(), kUriListFormat), "absent");
    // The old entry shows that a failed read also empties the vector.
    std::vector<std::wstring> paths{L"left over"};
    EXPECT_EQ(GetDroppedFiles(text.Get(), &paths), DV_E_FORMATETC);
    EXPECT_TRUE(paths.empty());
}

// A list from elsewhere: what is no local file is skipped, the rest is kept in order.
class ForeignList final : public ComObject<IDataObject> {
public:
    explicit ForeignList(std::string list) : list_(std::move(list)) {}
    HRESULT GetData(FORMATETC*, STGMEDIUM* medium) override
    {
        // The block gets the list without a terminator, so a reader has to go by the block's size.
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, list_.size());
        std::memcpy(GlobalLock(block), list_.data(), list_.size());
        GlobalUnlock(block);
        *medium = STGMEDIUM{TYMED_HGLOBAL, block, nullptr};
        return S_OK;
    }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Accepts every request, so the reader gets the list whichever format it asks for.
    HRESULT QueryGetData(FORMATETC*) override { return S_OK; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    std::string list_;
};

TEST_F(DroppedDataTest, ListEntriesThatAreNoLocalFilesAreSkipped)
{
    // Three entries survive. The host localhost counts as local, and %2f in lower case decodes to
    // a slash, giving /four/a.flac. Refused are another scheme, another host, an encoded NUL, an
    // escape that is not hexadecimal and one cut short. Lines may end in \r\n or \n, and the last
    // needs no ending.
    const ComPtr<ForeignList> list = MakeComObject<ForeignList>("# a comment\r\n"
                                                                "file:///ok/one.mp3\r\n"
                                                                "http://example.invalid/two.mp3\r\n"
                                                                "file://otherhost/three.mp3\r\n"
                                                                "file://localhost/four%2fa.flac\n"
                                                                "file:///nul%00.mp3\r\n"
                                                                "file:///bad%zz.mp3\r\n"
                                                                "file:///cut%4\r\n"
                                                                "\r\n"
                                                                "file:///last.ogg");
    std::vector<std::wstring> paths;
    ASSERT_EQ(GetDroppedFiles(list.Get(), &paths), S_OK);
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/ok/one.mp3", L"/four/a.flac", L"/last.ogg"}));
}

}
