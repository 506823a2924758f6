#pragma once
// One page of the skin: what its page files declare and, once loaded, its controls,
// its layout root and its script. Pages are counted: the count starts at 1 and the last
// Release unloads and deletes the page.
//
// The engine calls a page's script only through the wrappers below. Each holds a page
// reference for the call (a script may release its own page meanwhile; the wrapper's
// release then frees it), and all but CallOnControlNotify, CallShowTooltip and
// HandleKey raise the engine's script-call depth, restored on every exit path. Without
// a script page the wrappers succeed without doing anything.
#include "idl/ControlInterfaces.h"
#include "idl/LumaroPage.h"
#include "idl/LumaroPropertyBag.h"
#include "idl/LumaroUIControls.h"
#include "idl/UpdateListener.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlDom.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct IEffect;
class OsdEngine;
class PageDownloader;
class PageStackEntry;
struct ResourceResolver;
struct SoundResource;

// One created object of the page, ordered by id, then type name, then namespace URI
// (an absent text first).
struct PageObjectEntry {
    ComPtr<IControlElement> object;
    std::optional<std::wstring> typeName;
    std::optional<std::wstring> namespaceUri;
    std::optional<std::wstring> id;
};

class Page {
public:
    explicit Page(OsdEngine* engine);
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    LONG AddRef() { return ++refCount_; }
    // At zero the page is unloaded and deleted.
    LONG Release();

    // Parses one page file's root element into this page: a present "focus-id" or
    // "inherit" replaces the stored one.
    HRESULT ParsePageElement(IXMLDOMElement* root, const std::wstring& pageFolder, ResourceResolver* resolver,
                             PageDownloader* downloader);
    // Builds the page once; sets the loaded flag.
    HRESULT Load();
    HRESULT Clone(Page** page, bool markAsLoading);
    // Makes the page's script object; a page without one behaves as one without handlers.
    HRESULT CreateScriptPage();
    HRESULT ReadMarginControls();
    HRESULT ApplyOverscanMargins(bool useOffsets);
    // Starts a transition of the given kind (4 to 9) on the page.
    HRESULT StartTransition(LONG kind);
    HRESULT SetInitialFocus();
    HRESULT ResetRootGroup();
    // Unloads the script, the objects and the resources; the page stays until released.
    void Unload();

    // The named group or else the object with that id, as ILumaroControl; S_OK with
    // null when none answers.
    HRESULT GetControl(const wchar_t* id, ILumaroControl** control);
    // The object of the table entry with that id, with a reference; S_OK with null when
    // none has it.
    HRESULT FindObject(const wchar_t* id, IControlElement** object);
    // Adds an object to the table in its order.
    void AddObject(PageObjectEntry entry);

    HRESULT CallInitPage(const VARIANT& param1, const VARIANT& param2, ILumaroPropertyBag* bag);
    HRESULT CallRestorePageState(ILumaroPropertyBag* bag);
    HRESULT CallOnExit(ILumaroPropertyBag* bag, bool forward);
    HRESULT CallPostExit();
    HRESULT CallUnload();
    HRESULT CallCompact();
    HRESULT CallOnTimeElapsed(LONG elapsed, VARIANT_BOOL* refresh);
    // The script first; when it left *handled false and skipControls is clear, the root
    // group gets the command and its S_OK sets *handled.
    HRESULT CallOnMessage(LONG vmsg, bool skipControls, VARIANT_BOOL* handled);
    // Only for a page on the stack with a script; runs with its entry as context.
    HRESULT CallOnControlNotify(IUnknown* control, LONG nc, const VARIANT& param1, const VARIANT& param2, VARIANT* out);
    HRESULT CallShowTooltip(BSTR text);
    // S_FALSE without a root group; Tab the group leaves starts the focus again from the
    // first (or, with Shift, the last) element.
    HRESULT HandleKey(LONG key);
    // The event's listeners in order, then the script's OnEvent.
    HRESULT FireEvent(const std::wstring& name);
    void AddEventListener(const std::wstring& name, IUpdateListener* listener);
    // The effect of a skin effect text, made by the theme the page's effects are looked
    // up in, and bound to target when one is given; a leading "+" sets *additive
    // (effects/PageEffects.cpp). The output stays null when the text gives no effect.
    HRESULT CreateEffectList(const wchar_t* effectText, IControlElement* target, IEffect** effect, LONG* additive);

    OsdEngine* Engine() const { return engine_; }
    const std::wstring& Name() const { return name_; }
    void SetName(std::wstring name) { name_ = std::move(name); }
    const std::wstring& File() const { return file_; }
    void SetFile(std::wstring file) { file_ = std::move(file); }
    ILumaroPage* ScriptPage() const { return scriptPage_.Get(); }
    IControlInput* RootGroup() const { return rootGroup_.Get(); }
    void SetRootGroup(IControlInput* group) { rootGroup_ = group; }
    bool IsLocal() const { return local_; }
    void SetLocal(bool local) { local_ = local; }
    bool IsLoaded() const { return loaded_; }
    const std::optional<std::wstring>& FocusId() const { return focusId_; }
    const std::optional<std::wstring>& Inherit() const { return inherit_; }
    PageStackEntry* Entry() const { return entry_; }
    void SetEntry(PageStackEntry* entry) { entry_ = entry; }
    std::vector<SoundResource*>& Sounds() { return sounds_; }

private:
    ~Page();

    OsdEngine* engine_;
    std::wstring name_;
    std::wstring file_;
    ComPtr<ILumaroPage> scriptPage_;
    ComPtr<IDispatch> scriptObject_;
    ComPtr<IControlInput> rootGroup_;
    // Sounds of the engine's table this page uses.
    std::vector<SoundResource*> sounds_;
    bool local_ = false;
    std::optional<std::wstring> focusId_;
    std::optional<std::wstring> inherit_;
    std::vector<PageObjectEntry> objects_;
    std::wstring keptFocusId_;
    bool loaded_ = false;
    std::unordered_map<std::wstring, std::vector<ComPtr<IUpdateListener>>> listeners_;
    LONG marginLeft_ = 0;
    LONG marginRight_ = 0;
    LONG marginTop_ = 0;
    LONG marginBottom_ = 0;
    LONG refCount_ = 1;
    PageStackEntry* entry_ = nullptr;
};

// Holds a page reference for its scope.
class PageHold {
public:
    explicit PageHold(Page& page) : page_(page) { page_.AddRef(); }
    ~PageHold() { page_.Release(); }
    PageHold(const PageHold&) = delete;
    PageHold& operator=(const PageHold&) = delete;

private:
    Page& page_;
};
