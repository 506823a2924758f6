// The interface language: the string table filled from the language files of the skin
// root and its mods, the reading order, and the switch of language while the program
// runs, after which every text is drawn again.
#include "Lumaro/player/OnScreenText.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/ParseBool.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/resources/SkinNames.h"
#include "Lumaro/ui/resources/ThemeResources.h"
#include "Lumaro/ui/resources/EngineSkinState.h"
#include "common/TraceLog.h"
#include "platform/com/AsciiCase.h"
#include "platform/com/Bstr.h"
#include "platform/fs/WidePath.h"
#include "platform/xml/ElementAttribute.h"
#include "platform/xml/XmlDom.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

bool IsEnglish(const std::wstring& language)
{
    return EqualsIgnoringAsciiCase(language, L"English");
}

} // namespace

// The order of files decides conflicts: the skin root's file comes first, then the mods' in sorted
// order. With addMissingOnly false a later file overwrites, so the last mod defining an id wins;
// with it true the first file defining a missing id wins, so the root goes before the mods.
HRESULT ThemeResources::LoadStringTables(const std::wstring& language, bool addMissingOnly)
{
    {
        // The lock covers only the assignment, not the file reading below. The name is stored even
        // if it is refused next.
        std::lock_guard named(languageLock_);
        languageName_ = language;
    }
    if (!IsSkinName(language)) {
        RefuseSkinName(L"Language", language);
        return S_OK;
    }
    const std::wstring file = L"Strings/" + language + L".xml";
    std::vector<std::wstring> paths{SkinPath(programFolder_, file)};
    for (const std::wstring& mod : SkinSubFolders(SkinFolder(programFolder_, {L"mods"})))
        paths.push_back(SkinPath(mod, file));
    for (const std::wstring& path : paths) {
        std::filesystem::path onDisk;
        std::error_code error;
        // A missing file is only noted, since a mod need not carry every language.
        if (FAILED(PathFromWide(path, &onDisk)) || !std::filesystem::is_regular_file(onDisk, error)) {
            GetTraceLog().Info((L"Language file " + path + L" is missing").c_str());
            continue;
        }
        // The result is dropped on purpose of the loop: LoadLanguageXml logs its own failure, and
        // the remaining files are still read.
        LoadLanguageXml(path, addMissingOnly);
    }
    // The player's own on-screen texts follow the language.
    SetOnScreenStrings(strings_);
    return S_OK;
}

HRESULT ThemeResources::LoadLanguageXml(const std::wstring& path, bool addMissingOnly)
{
    ComPtr<IXMLDOMDocument2> document;
    HRESULT hr = CreateDomDocument(&document);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    if (SUCCEEDED(hr)) {
        // With async off, load returns only once the document is parsed, so the root can be read
        // straight after it.
        document->put_async(VARIANT_FALSE);
        hr = document->load(Variant(path.c_str()), &loaded);
        // A parse failure can come back as a success code with loaded still false, so it is turned
        // into a real failure here.
        if (SUCCEEDED(hr) && loaded == VARIANT_FALSE)
            hr = E_FAIL;
    }
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, (L"Failed to load language XML " + path).c_str());
        return hr;
    }
    ComPtr<IXMLDOMElement> root;
    Bstr rootName;
    if (FAILED(document->get_documentElement(&root)) || !root || FAILED(root->get_baseName(&rootName))
        || rootName.view() != L"strings")
        return S_OK;
    // A file without the attribute leaves the reading order as it was.
    if (const std::optional<std::wstring> rtl = ElementAttributeText(root.Get(), L"rtlreading"))
        rightToLeft_ = ParseBool(rtl->c_str());
    ComPtr<IXMLDOMNode> node;
    root->get_firstChild(&node);
    while (node) {
        ComPtr<IXMLDOMElement> element;
        Bstr name;
        // Comments and other nodes that aren't elements fail the query and are skipped, as are
        // elements with another name.
        if (SUCCEEDED(node->QueryInterface(IXMLDOMElement::Iid, reinterpret_cast<void**>(&element))) && element
            && SUCCEEDED(element->get_nodeName(&name)) && name.view() == L"string") {
            const std::wstring id = ElementAttributeText(element.Get(), L"id").value_or(L"");
            Bstr text;
            if (!id.empty() && SUCCEEDED(element->get_text(&text))) {
                std::wstring value(text.view());
                if (addMissingOnly)
                    strings_.try_emplace(id, std::move(value));
                else
                    strings_[id] = std::move(value);
            }
        }
        ComPtr<IXMLDOMNode> next;
        node->get_nextSibling(&next);
        node = next;
    }
    return S_OK;
}

std::wstring ThemeResources::LanguageName() const
{
    std::lock_guard named(languageLock_);
    return languageName_.value_or(std::wstring());
}

HRESULT ThemeResources::SetLanguage(const wchar_t* language)
{
    // Null counts as unchanged only while no name has been set; otherwise the names are compared
    // exactly, including case.
    if (!language ? !languageName_ : languageName_ && *languageName_ == language)
        return S_OK;
    const std::wstring name = language ? language : L"";
    {
        // The engine lock is held from the clearing to the last refill, so a thread that takes it
        // never meets a half-filled table. It is released before the controls are told.
        CriticalSectionLock hold(engine_.EngineLock());
        strings_.clear();
        LoadStringTables(name, false);
        // For "German" the table first gets the German strings, then English adds only the ids
        // still absent. A refused name, such as the empty one that null becomes, adds nothing
        // itself, so the English strings alone fill the table.
        if (!IsEnglish(name))
            LoadStringTables(L"English", true);
        // The English pass stored "English" as the name, so the requested one is put back. This
        // lock must come after both loads: they take the same non-recursive mutex themselves and
        // would deadlock.
        std::lock_guard named(languageLock_);
        languageName_ = name;
    }
    // Every text is drawn again, and the controls take up the new language; a control
    // may run its script for it.
    engine_.Draw().ReleaseTextTextures();
    if (Page* chrome = engine_.Pages().ChromePage()) {
        if (Group* root = chrome->RootLayoutGroup())
            root->OnLanguageChanged();
    }
    // The size and the entry are fetched anew on each pass, so a stack changed by a control's
    // script isn't walked with an old count. An entry may have no page.
    for (std::size_t index = 0; index < engine_.Pages().StackSize(); ++index) {
        PageStackEntry* entry = engine_.Pages().StackEntry(index);
        if (Group* root = entry->page ? entry->page->RootLayoutGroup() : nullptr)
            root->OnLanguageChanged();
    }
    return S_OK;
}

HRESULT ThemeResources::IsRightToLeft(LONG* rightToLeft)
{
    if (!rightToLeft)
        return E_POINTER;
    *rightToLeft = rightToLeft_ ? 1 : 0;
    return S_OK;
}

HRESULT ThemeResources::LookupString(const wchar_t* text, BSTR* result) const
{
    if (!result)
        return E_POINTER;
    const std::wstring_view value = text ? text : L"";
    std::wstring_view answer = value;
    // At least three characters are needed for an id between the signs, so "$" and "$$" stay plain
    // text. For "$ok$" the size is 4, and substr(1, 2) gives "ok".
    if (value.size() >= 3 && value.front() == L'$' && value.back() == L'$') {
        // On a match, answer points into the table's own string, which must stay unchanged until
        // the copy below is made.
        if (auto found = strings_.find(std::wstring(value.substr(1, value.size() - 2))); found != strings_.end())
            answer = found->second;
    }
    *result = SysAllocStringLen(answer.data(), static_cast<UINT>(answer.size()));
    return *result ? S_OK : E_OUTOFMEMORY;
}
