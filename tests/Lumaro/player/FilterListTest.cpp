// The installed-filter list of the settings pages over filters the test installs:
// sources with the system's own ones sorted without regard to case, transforms by the
// media type an input pin takes, audio renderers by their category, the GUID texts and
// the index range; the list as the player hands it out.
#include "Lumaro/player/DirectShowFilterList.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/player/PlayerTestHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/InstalledFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr CLSID kAlphaSource = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0001");
constexpr CLSID kZetaSource = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0002");
constexpr CLSID kMpegTransform = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0003");
constexpr CLSID kVideoSink = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0004");
constexpr CLSID kSpeakers = MakeGuid("6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0005");

InstalledFilter Filter(const CLSID& clsid, const wchar_t* name, std::vector<InstalledPin> pins,
                       const GUID& category = CLSID_LegacyAmFilterCategory)
{
    InstalledFilter filter;
    filter.clsid = clsid;
    filter.friendlyName = name;
    filter.category = category;
    filter.pins = std::move(pins);
    return filter;
}

class FilterListTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegisterGraphCore(), S_OK);
        const InstalledPin videoOut{REG_PINFLAG_B_OUTPUT, 1, {{MEDIATYPE_Video, GUID_NULL}}};
        const InstalledPin mpegIn{0, 1, {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}}};
        RegisterInstalledFilter(Filter(kZetaSource, L"zeta Source", {videoOut}));
        RegisterInstalledFilter(Filter(kAlphaSource, L"Alpha source", {videoOut}));
        RegisterInstalledFilter(Filter(kMpegTransform, L"Mpeg Transform", {mpegIn, videoOut}));
        // An optional input pin does not make a source a sink.
        RegisterInstalledFilter(Filter(kVideoSink, L"Video Sink", {{0, 1, {{MEDIATYPE_Video, GUID_NULL}}}}));
        RegisterInstalledFilter(Filter(kSpeakers, L"Speakers",
                                       {{REG_PINFLAG_B_RENDERER, 1, {{MEDIATYPE_Audio, GUID_NULL}}}},
                                       CLSID_AudioRendererCategory));
    }
    void TearDown() override
    {
        for (const CLSID& clsid : {kAlphaSource, kZetaSource, kMpegTransform, kVideoSink, kSpeakers})
            UnregisterInstalledFilter(clsid);
    }

    static std::vector<std::wstring> Names(DirectShowFilterList& list)
    {
        std::vector<std::wstring> names;
        LONG count = 0;
        EXPECT_EQ(list.get_Count(&count), S_OK);
        for (LONG i = 0; i < count; ++i) {
            BSTR name = nullptr;
            EXPECT_EQ(list.GetFilterName(i, &name), S_OK);
            names.emplace_back(BstrView(name));
            SysFreeString(name);
        }
        return names;
    }

    static bool Has(const std::vector<std::wstring>& names, const wchar_t* name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    static std::wstring Text(HRESULT (DirectShowFilterList::*get)(LONG, BSTR*), DirectShowFilterList& list, LONG index)
    {
        BSTR text = nullptr;
        EXPECT_EQ((list.*get)(index, &text), S_OK);
        std::wstring result(BstrView(text));
        SysFreeString(text);
        return result;
    }

    ComPtr<DirectShowFilterList> list_ = MakeComObject<DirectShowFilterList>();
};

TEST_F(FilterListTest, SourcesAreTheInstalledOnesAndOurOwnSortedWithoutCase)
{
    ASSERT_EQ(list_->Fill(fltSource, L"", L""), S_OK);
    const std::vector<std::wstring> names = Names(*list_);
    for (const wchar_t* name : {L"Alpha source", L"zeta Source", L"Lumaro HTTP Source", L"Lumaro QuickTime Source",
                                L"Lumaro Xcard DTS/AC3 Source"})
        EXPECT_TRUE(Has(names, name)) << name;
    EXPECT_FALSE(Has(names, L"Mpeg Transform"));
    EXPECT_FALSE(Has(names, L"Video Sink"));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
    }));
    EXPECT_LT(std::find(names.begin(), names.end(), L"Lumaro Xcard DTS/AC3 Source"),
              std::find(names.begin(), names.end(), L"zeta Source"));
}

TEST_F(FilterListTest, TransformsAreListedByTheTypeAnInputPinTakes)
{
    ASSERT_EQ(
        list_->Fill(fltTransform, L"73646976-0000-0010-8000-00AA00389B71", L"E06D8026-DB46-11CF-B4D1-00805F6CBBEA"),
        S_OK);
    std::vector<std::wstring> names = Names(*list_);
    EXPECT_TRUE(Has(names, L"Mpeg Transform"));
    EXPECT_FALSE(Has(names, L"Video Sink"));
    EXPECT_FALSE(Has(names, L"Lumaro HTTP Source"));

    ASSERT_EQ(
        list_->Fill(fltTransform, L"73646976-0000-0010-8000-00AA00389B71", L"6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B00FF"),
        S_OK);
    LONG count = -1;
    EXPECT_EQ(list_->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(FilterListTest, AudioRenderersComeFromTheirCategoryWithoutOurSources)
{
    ASSERT_EQ(list_->Fill(fltAudioRenderer, L"", L""), S_OK);
    const std::vector<std::wstring> names = Names(*list_);
    EXPECT_TRUE(Has(names, L"Speakers"));
    EXPECT_FALSE(Has(names, L"Alpha source"));
    EXPECT_FALSE(Has(names, L"Lumaro HTTP Source"));
    EXPECT_EQ(list_->Fill(7, L"", L""), E_INVALIDARG);
}

TEST_F(FilterListTest, GuidTextsAndTheIndexRange)
{
    ASSERT_EQ(list_->Fill(fltAll, L"", L""), S_OK);
    const std::vector<std::wstring> names = Names(*list_);
    const auto http = std::find(names.begin(), names.end(), L"Lumaro HTTP Source");
    ASSERT_NE(http, names.end());
    const LONG index = static_cast<LONG>(http - names.begin());
    EXPECT_EQ(Text(&DirectShowFilterList::GetFilterCLSID, *list_, index), L"C5C29AFA-7273-4B1C-BBC3-667907113E3B");
    EXPECT_EQ(Text(&DirectShowFilterList::GetFilterDMOCAT, *list_, index), L"00000000-0000-0000-0000-000000000000");
    const auto alpha = std::find(names.begin(), names.end(), L"Alpha source");
    ASSERT_NE(alpha, names.end());
    EXPECT_EQ(Text(&DirectShowFilterList::GetFilterCLSID, *list_, static_cast<LONG>(alpha - names.begin())),
              L"6D1C3C1E-1F7B-4C48-9E0A-1B7A3E2B0001");

    const LONG count = static_cast<LONG>(names.size());
    BSTR text = nullptr;
    EXPECT_EQ(list_->GetFilterName(count, &text), E_INVALIDARG);
    EXPECT_EQ(list_->GetFilterCLSID(-1, &text), E_INVALIDARG);
    EXPECT_EQ(list_->GetFilterDMOCAT(count, &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
}

TEST_F(FilterListTest, ThePlayerHandsOutTheListOrTheFillsError)
{
    player_test::EventFrame frame;
    player_test::PlayerHandle player = player_test::StartedPlayer(frame, osmOverlay);
    IDispatch* dispatch = nullptr;
    BSTR empty = SysAllocString(L"");
    EXPECT_EQ(player->GetDirectShowFilterList(9, empty, empty, &dispatch), E_INVALIDARG);
    EXPECT_EQ(dispatch, nullptr);
    ASSERT_EQ(player->GetDirectShowFilterList(fltSource, empty, empty, &dispatch), S_OK);
    SysFreeString(empty);
    ComPtr<ILumaroDirectShowFilterList> list;
    ASSERT_EQ(dispatch->QueryInterface(ILumaroDirectShowFilterList::Iid, reinterpret_cast<void**>(list.GetAddressOf())),
              S_OK);
    dispatch->Release();
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    EXPECT_GE(count, 5);

    Player::Stop(player.get());
}

} // namespace
