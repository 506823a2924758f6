// The page's script engine: the scripts of the base chain, the page's own and the stub
// that makes "thispage", run in one engine whose page object gets the page events.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageContext.h"
#include "Lumaro/ui/pages/ScriptPage.h"
#include "Lumaro/ui/skin/StyleParser.h"
#include "Lumaro/ui/skin/Theme.h"
#include "common/LexicalPath.h"
#include "common/UrlScheme.h"

#include <algorithm>
#include <cwctype>

namespace {

// Defines the page base class whose handlers do nothing.
constexpr const wchar_t* kRootScript = L"function PageBase(){}\n"
                                       L"PageBase.prototype.InitPage=function(param1, param2, propbag){}\n"
                                       L"PageBase.prototype.RestorePageState=function(propbag){}\n"
                                       L"PageBase.prototype.OnExit=function(propbag, forward){}\n"
                                       L"PageBase.prototype.PostExit=function(){}\n"
                                       L"PageBase.prototype.Unload=function(){}\n"
                                       L"PageBase.prototype.Compact=function(){}\n"
                                       L"PageBase.prototype.OnMessage=function(vmsg){return false;}\n"
                                       L"PageBase.prototype.OnTimeElapsed=function(elapsed){return false;}\n"
                                       L"PageBase.prototype.OnSelect=function(control){return false;}\n"
                                       L"PageBase.prototype.OnControlNotify=function(control, nc, param1, param2){}\n"
                                       L"PageBase.prototype.ShowTooltip=function(str){}\n"
                                       L"PageBase.prototype.OnEvent=function(event){}\n"
                                       L"baseClass = PageBase;\n";

// Makes the most derived class's instance and hands it and the context over.
constexpr const wchar_t* kPageStub = L"var thispage = new baseClass();\n"
                                     L"var page = null;\n"
                                     L"function SetPage(p){page=p;}\n"
                                     L"function GetObject(){return thispage}\n";

// The sizes are compared first because std::equal reads as many characters from b as a has; a
// shorter b would be read past its end.
bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

// Local files are one file only when their paths are equal; URLs in any letter case.
bool SameSource(const std::wstring& a, const std::wstring& b)
{
    if (HasHttpScheme(a) || HasHttpScheme(b))
        return EqualsIgnoringCase(a, b);
    return a == b;
}

PageScript MakeScript(const wchar_t* text, const wchar_t* name)
{
    // The third value is the number of line breaks in the text; kPageStub, for instance, gives 4.
    const std::wstring body = text;
    return PageScript{body, name, static_cast<LONG>(std::count(body.begin(), body.end(), L'\n'))};
}

} // namespace

HRESULT Page::CollectScripts(Theme* theme, std::vector<PageScript>& scripts)
{
    try {
        // The recursion walks to the end of the base chain before adding anything, so scripts are
        // listed from the root down to this page. A page with no base, with a base the theme does
        // not find, or without a theme starts the list with kRootScript, which defines the first
        // baseClass.
        Page* base = inherit_ && theme ? theme->FindPage(inherit_->c_str()) : nullptr;
        if (base) {
            if (HRESULT hr = base->CollectScripts(theme, scripts); FAILED(hr))
                return hr;
        } else {
            scripts.push_back(MakeScript(kRootScript, L"pageroot"));
        }
        for (PageScript& script : scripts_) {
            // The canonical path is written back into the page's own list. Base pages did the same
            // in their recursion, so local names are compared in one form.
            if (!HasHttpScheme(script.sourceName))
                script.sourceName = LexicalCanonicalPath(script.sourceName);
            const bool known = std::any_of(scripts.begin(), scripts.end(), [&](const PageScript& collected) {
                return SameSource(collected.sourceName, script.sourceName);
            });
            // A source that a base page already brought in is not added again: it runs once, at
            // its earlier place, before the scripts that build on it.
            if (!known)
                scripts.push_back(script);
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT Page::CreateScriptPage()
{
    // Both are cleared first, so each early return below leaves the page without a script. That is
    // still S_OK: a page whose scripts cannot be collected or started is shown without them.
    scriptPage_ = nullptr;
    scriptObject_ = nullptr;
    // A factory hook takes the place of the whole script engine; when it fails or gives nothing,
    // the page has no script and the engine is not tried.
    if (auto& factory = engine_->Hooks().createScriptPage) {
        ComPtr<ILumaroPage> created;
        if (SUCCEEDED(factory(*this, &created)) && created) {
            scriptPage_ = created;
            scriptObject_ = static_cast<IDispatch*>(created.Get());
        }
        return S_OK;
    }
    std::vector<PageScript> scripts;
    if (FAILED(CollectScripts(theme_, scripts)))
        return S_OK;
    // The stub must come last: its "new baseClass()" makes an instance of whatever class the
    // scripts before it assigned to baseClass.
    scripts.push_back(MakeScript(kPageStub, L"pagestub"));
    ComPtr<::ScriptPage> created = MakeComObject<::ScriptPage>(*engine_);
    if (FAILED(created->CreateEngine(L"javascript", scripts)))
        return S_OK;
    scriptPage_ = created.Get();
    scriptObject_ = created->PageObject();
    // The context is made once and kept, so a script page created again for this page is given the
    // same one.
    if (!context_)
        context_ = MakeComObject<PageContext>(this);
    created->SetPage(context_.Get());
    return S_OK;
}
