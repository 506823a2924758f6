#include "Lumaro/ui/pages/PageTestHelpers.h"

#include "platform/text/Utf.h"

namespace osd_test {

void PageFixture::SetUp()
{
    EngineTest::SetUp();
    engine->Hooks().createControl = [](const std::wstring& type, const std::wstring& nameSpace, Page&,
                                       PageObjectEntry& entry) -> HRESULT {
        if (nameSpace != kTestNamespace || type == L"broken")
            return E_FAIL;
        ComPtr<PageTestControl> control = MakeComObject<PageTestControl>(type);
        control->SetSite(MakeComObject<PageTestSite>().Get());
        entry.object = control.Get();
        return S_OK;
    };
    engine->Hooks().createControlSite = [](Page&, IControlSite** site) {
        *site = MakeComObject<PageTestSite>().Detach();
        return S_OK;
    };
}

void PageFixture::TearDown()
{
    theme.RemoveAll();
    EngineTest::TearDown();
}

HRESULT PageFixture::Parse(Page& page, const std::wstring& text, const std::wstring& folder,
                           const std::wstring& fileName)
{
    ComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(CreateDomDocument(&document), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->loadXML(text.c_str(), &loaded), S_OK);
    EXPECT_NE(loaded, VARIANT_FALSE) << WideToUtf8(text);
    ComPtr<IXMLDOMElement> root;
    document->get_documentElement(&root);
    page.SetFile(folder + fileName);
    return page.ParsePageElement(root.Get(), folder, nullptr, nullptr);
}

Page* PageFixture::ThemePage(const wchar_t* name, const std::wstring& text)
{
    Page* page = theme.AddPage(engine.get(), name);
    page->SetTheme(&theme, false);
    EXPECT_EQ(Parse(*page, text), S_OK);
    return page;
}

Page* PageFixture::NewPage(const std::wstring& text)
{
    Page* page = new Page(engine.get());
    page->SetTheme(&theme, false);
    EXPECT_EQ(Parse(*page, text), S_OK);
    return page;
}

PageTestControl* PageFixture::ControlOf(Page& page, std::size_t index)
{
    return static_cast<PageTestControl*>(page.ObjectAt(index).object.Get());
}

std::wstring PageFixture::Tree(const Group& group)
{
    std::wstring text;
    for (const auto& child : group.Children()) {
        text += (text.empty() ? L"" : L" ") + (child.group ? child.group->Id() : child.id);
        if (child.group && !child.group->Children().empty())
            text += L"(" + Tree(*child.group) + L")";
    }
    return text;
}

} // namespace osd_test
