// The script object "osd": its own state (the named bags, parental control), and the
// calls that go on to the engine's page stack, chrome, input, sound player and queues.
#include "Lumaro/ui/script/OsdScriptObject.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/GlobalPersist.h"
#include "common/PropertyBag.h"
#include "platform/com/Bstr.h"
#include "platform/kernel/NamedObjects.h"

OsdScriptObject::OsdScriptObject(OsdEngine& engine, IOsdFrameLink* frame)
        : engine_(engine),
          frame_(frame),
          stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

HRESULT OsdScriptObject::QueryInterface(REFIID riid, void** object)
{
    return engine_.QueryInterface(riid, object);
}

PageStackEntry* OsdScriptObject::CurrentEntry() const
{
    const int current = engine_.Pages().CurrentIndex();
    if (current < 0 || current >= static_cast<int>(engine_.Pages().StackSize()))
        return nullptr;
    PageStackEntry* entry = engine_.Pages().StackEntry(static_cast<std::size_t>(current));
    return entry->page ? entry : nullptr;
}

HRESULT OsdScriptObject::GetScreenMode(LONG* posm)
{
    if (!posm)
        return E_POINTER;
    *posm = engine_.Frame().DisplayMode();
    return S_OK;
}

HRESULT OsdScriptObject::GetPropertyBag(BSTR bstrName, ILumaroPropertyBag** ppbag)
{
    if (!ppbag)
        return E_POINTER;
    *ppbag = nullptr;
    const std::wstring name(BstrView(bstrName));
    if (name.empty())
        return PropertyBag::CreateInstance(ppbag);
    if (auto found = namedBags_.find(name); found != namedBags_.end())
        return found->second.CopyTo(ppbag);
    ComPtr<ILumaroPropertyBag> bag;
    const HRESULT hr = PropertyBag::CreateInstance(&bag, name);
    if (FAILED(hr))
        return hr;
    namedBags_.emplace(name, bag);
    *ppbag = bag.Detach();
    return S_OK;
}

void OsdScriptObject::LoadGlobalPersist()
{
    for (auto& [name, bag] : GlobalPersist::LoadAll())
        namedBags_[name] = bag;
}

HRESULT OsdScriptObject::GetParentalControl(ILumaroParentalControl** ppparental)
{
    if (!ppparental)
        return E_POINTER;
    *ppparental = &parental_;
    return S_OK;
}

HRESULT OsdScriptObject::Out(BSTR bstr)
{
    engine_.Site().AppendOutput(bstr);
    return S_OK;
}

HRESULT OsdScriptObject::Navigate(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag,
                                  VARIANT_BOOL fStartSequence, VARIANT_BOOL fAsync)
{
    return engine_.Pages().Navigate(bstrPage, param1, param2, propbag, fStartSequence, fAsync);
}

HRESULT OsdScriptObject::NavigateJump(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag,
                                      VARIANT_BOOL fStartSequence, VARIANT_BOOL fChangePage)
{
    return engine_.Pages().NavigateJump(bstrPage, param1, param2, propbag, fStartSequence, fChangePage);
}

HRESULT OsdScriptObject::EndSequence()
{
    return engine_.Pages().EndSequence();
}

HRESULT OsdScriptObject::GetCurrentPage(BSTR* pbstrPage)
{
    return engine_.Pages().GetCurrentPage(pbstrPage);
}

HRESULT OsdScriptObject::Back(LONG nStep)
{
    return engine_.Pages().Back(nStep);
}

HRESULT OsdScriptObject::IsTop(VARIANT_BOOL* pf)
{
    return engine_.Pages().IsTop(pf);
}

HRESULT OsdScriptObject::IsBottom(VARIANT_BOOL* pf)
{
    return engine_.Pages().IsBottom(pf);
}

HRESULT OsdScriptObject::GoBottom()
{
    return engine_.Pages().GoBottom();
}

HRESULT OsdScriptObject::Refresh()
{
    return engine_.Refresh();
}

HRESULT OsdScriptObject::SetSoundVolume(LONG lVolume)
{
    engine_.Resources().SetSoundVolume(lVolume);
    return S_OK;
}

HRESULT OsdScriptObject::GetSoundVolume(LONG* plVolume)
{
    if (!plVolume)
        return E_POINTER;
    *plVolume = engine_.Resources().SoundVolume();
    return S_OK;
}

HRESULT OsdScriptObject::IsOSDOn(VARIANT_BOOL* pf)
{
    return engine_.IsOSDOn(pf);
}

HRESULT OsdScriptObject::ShowOSD(VARIANT_BOOL f)
{
    return engine_.ShowOSD(f);
}

HRESULT OsdScriptObject::IsTransporterOn(VARIANT_BOOL* pf)
{
    return engine_.Input().IsTransporterOn(pf);
}

HRESULT OsdScriptObject::ShowTransporter(VARIANT_BOOL f)
{
    return engine_.Input().ShowTransporter(f);
}

HRESULT OsdScriptObject::StopWait(VARIANT_BOOL* pfStopped)
{
    if (!pfStopped)
        return E_POINTER;
    *pfStopped = VARIANT_FALSE;
    BusyState& waits = engine_.Waits();
    if (waits.CancelWait())
        *pfStopped = VARIANT_TRUE;
    if (waits.WaitingInScript()) {
        waits.RequestStop();
        *pfStopped = VARIANT_TRUE;
    }
    return S_OK;
}

HRESULT OsdScriptObject::ResetOSDTimer(VARIANT_BOOL* pf)
{
    return engine_.Input().ResetOSDTimer(pf);
}

HRESULT OsdScriptObject::ShowOverscanLines(VARIANT_BOOL f, VARIANT_BOOL fShowRef)
{
    return engine_.Input().ShowOverscanLines(f, fShowRef);
}

HRESULT OsdScriptObject::SetOverscanLinePos(LONG left, LONG right, LONG top, LONG bottom)
{
    return engine_.Input().SetOverscanLinePos(left, right, top, bottom);
}

HRESULT OsdScriptObject::GetOverscanLinePosLeft(LONG* pl)
{
    return engine_.Input().GetOverscanLinePosLeft(pl);
}

HRESULT OsdScriptObject::GetOverscanLinePosRight(LONG* pl)
{
    return engine_.Input().GetOverscanLinePosRight(pl);
}

HRESULT OsdScriptObject::GetOverscanLinePosTop(LONG* pl)
{
    return engine_.Input().GetOverscanLinePosTop(pl);
}

HRESULT OsdScriptObject::GetOverscanLinePosBottom(LONG* pl)
{
    return engine_.Input().GetOverscanLinePosBottom(pl);
}

HRESULT OsdScriptObject::PrintPicture(BSTR bstrTitle, BSTR bstrPath)
{
    return engine_.PrintPicture(bstrTitle, bstrPath);
}

HRESULT OsdScriptObject::SetDroppedCoverArt(IDispatch* pItem)
{
    return engine_.Input().SetDroppedCoverArt(pItem);
}

HRESULT OsdScriptObject::CacheThumbnail(BSTR bstrUrl)
{
    return engine_.CacheThumbnail(bstrUrl);
}
