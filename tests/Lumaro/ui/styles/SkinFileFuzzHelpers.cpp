/*
 * Feeds one byte string to a shared engine as skin text and returns the HRESULT. ReadSkinFile
 * splits off the selector byte and calls a reader. Page and style text passes through LoadDocument
 * into a Theme on the stack, emptied before return, while language bytes go raw through a scratch
 * file into the engine's own string table. As the engine outlives the call, that table is cleared
 * too, so one input's strings don't reach the next.
 */
#include "SkinFileFuzzHelpers.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/Theme.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"
#include "platform/xml/XmlDom.h"
#include "support/FuzzFiles.h"

#include <fstream>
#include <memory>
#include <string>

namespace fuzz_input {

namespace {

// A frame without a window that ignores what the engine asks of it.
class SilentFrame final : public IOsdFrameLink {
public:
    void Redraw() override {}
    HWND GetHostWindow() override { return nullptr; }
    void EnableHostWindow(BOOL) override {}
    void HideCursor() override {}
    void ShowContextMenu() override {}
    HRESULT PlayFiles(const wchar_t*) override { return S_OK; }
    HRESULT StartScreenSaver(BOOL) override { return S_OK; }
    HostCallbacks* GetHostCallbacks() override { return nullptr; }
    PlayerHostInterface* GetPlayerHost() override { return nullptr; }
};

OsdEngine& Engine()
{
    // Declared ahead of the engine because the links hold its address. The engine is made on the
    // first call and never deleted, so no engine destructor runs at exit.
    static SilentFrame frame;
    static OsdEngine* engine = [] {
        OsdEngineLinks links;
        links.frame = &frame;
        auto* made = new OsdEngine(std::move(links));
        // Pages get no script object: their handlers are not what is read here.
        made->Hooks().createScriptPage = [](Page&, ILumaroPage** script) {
            *script = nullptr;
            return E_NOTIMPL;
        };
        return made;
    }();
    return *engine;
}

ComPtr<IXMLDOMDocument2> LoadDocument(const std::wstring& text)
{
    ComPtr<IXMLDOMDocument2> document;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // Malformed text can come back as S_FALSE, which FAILED lets through, so the loaded flag is
    // checked as well.
    if (FAILED(CreateDomDocument(&document)) || FAILED(document->loadXML(text.c_str(), &loaded)) || !loaded)
        return nullptr;
    return document;
}

HRESULT ReadPage(OsdEngine& engine, const std::wstring& folder, const std::wstring& text)
{
    ComPtr<IXMLDOMDocument2> document = LoadDocument(text);
    ComPtr<IXMLDOMElement> root;
    if (!document || document->get_documentElement(&root) != S_OK || !root)
        return S_FALSE;
    Theme theme;
    Page* page = new Page(&engine);
    page->SetTheme(&theme, false);
    page->SetFile(folder + L"fuzz.page");
    ComPtr<ResourceResolver> resolver = engine.Resources().GetResourceResolver(folder);
    HRESULT hr = page->ParsePageElement(root.Get(), folder, resolver.Get(), nullptr);
    if (SUCCEEDED(hr))
        hr = page->Load();
    // Released before the theme is emptied, because SetTheme gave the page the theme's address. A
    // failed parse skips Load but still arrives here.
    page->Release();
    theme.RemoveAll();
    return hr;
}

HRESULT ReadStyle(OsdEngine& engine, const std::wstring& folder, const std::wstring& text)
{
    ComPtr<IXMLDOMDocument2> document = LoadDocument(text);
    if (!document)
        return S_FALSE;
    Theme theme;
    ComPtr<ResourceResolver> resolver = engine.Resources().GetResourceResolver(folder);
    const HRESULT hr = engine.Resources().ParseStyleDocument(document.Get(), folder, resolver.Get(), theme, nullptr);
    theme.RemoveAll();
    return hr;
}

HRESULT ReadLanguage(OsdEngine& engine, const std::filesystem::path& folder, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path file = folder / "English.xml";
    // The stream is a temporary, so the file is flushed and closed before the loader opens it.
    // Opening truncates, so a longer earlier input leaves no tail.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    HRESULT hr = engine.Resources().LoadLanguageXml(file.wstring(), false);
    if (SUCCEEDED(hr))
        hr = engine.Resources().LoadLanguageXml(file.wstring(), true);
    engine.Resources().StringTable().clear();
    return hr;
}

} // namespace

long ReadSkinFile(std::span<const std::uint8_t> input)
{
    if (input.empty())
        return S_FALSE;
    OsdEngine& engine = Engine();
    const std::filesystem::path& folder = FuzzScratchFolder();
    const std::wstring base = folder.wstring() + L"/";
    const std::span<const std::uint8_t> body = input.subspan(1);
    // An input of one byte gives an empty body, which still goes to its reader.
    const std::wstring text = Utf8ToWide(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    switch (input[0]) {
    case 'p':
        return ReadPage(engine, base, text);
    case 's':
        return ReadStyle(engine, base, text);
    case 'l':
        return ReadLanguage(engine, folder, body);
    default:
        return S_FALSE;
    }
}

} // namespace fuzz_input
