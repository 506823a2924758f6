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
#include "Lumaro/ui/layout/Group.h"
#include "idl/ControlInterfaces.h"
#include "idl/ControlValue.h"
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
class PageContext;
class Theme;
struct ResourceResolver;
struct SoundResource;

// A script of the page: its text (always ending with a line feed), the name errors give
// it and the number of line feeds in the text.
struct PageScript {
    std::wstring text;
    std::wstring sourceName;
    LONG lineCount = 0;
};

// A named script the control site runs in a fresh engine.
struct PageAction {
    std::wstring id;
    std::wstring script;
    std::wstring language;
};

// A "controls" or "layout" element kept for the second stage, with the resolver of the
// page file it came from.
struct PageDeferredNode {
    ComPtr<IXMLDOMElement> element;
    ComPtr<ResourceResolver> resolver;
};

// A layout group of the page with its element interface.
struct PageGroupEntry {
    ComPtr<IControlElement> element;
    ComPtr<Group> group;
};

// One created object of the page, ordered by id, then type name, then namespace URI
// (an absent text first).
struct PageObjectEntry {
    ComPtr<IControlElement> object;
    std::optional<std::wstring> typeName;
    std::optional<std::wstring> namespaceUri;
    std::optional<std::wstring> id;
};

class Page final : public GroupOwner {
public:
    explicit Page(OsdEngine* engine);
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    LONG AddRef() { return ++refCount_; }
    // At zero the page is unloaded and deleted.
    LONG Release();

    // Parses one page file's root element into this page: a present "focus-id" or
    // "inherit" replaces the stored one; actions, behaviours, scripts and styles take
    // effect at once, "controls" and "layout" are kept for Load. pageFolder ends with
    // "/". The first failing child ends the parse with its result.
    HRESULT ParsePageElement(IXMLDOMElement* root, const std::wstring& pageFolder, ResourceResolver* resolver,
                             PageDownloader* downloader);
    // A page file's "style" element: the first gives the page a theme of its own (a copy
    // of the global one), and each is read into that theme.
    HRESULT ParseStyleElement(IXMLDOMElement* style, const std::wstring& pageFolder, ResourceResolver* resolver,
                              PageDownloader* downloader);
    // Builds the page once, base pages first: inherited focus id and actions, the
    // controls, the group edits, the root's Attach. Sets the loaded flag.
    HRESULT Load();
    // A new page of a page class: actions, objects (cloned), scripts and deferred nodes,
    // not groups. With markAsLoading the engine's page being loaded is the new page
    // meanwhile.
    HRESULT Clone(Page** page, bool markAsLoading);
    // The action with that id, or null.
    const PageAction* FindAction(const wchar_t* id) const;
    // The action with that id, added in id order when missing.
    PageAction* AddAction(const std::wstring& id);
    // Appends the script of a file or a trusted URL; logs "Failed to open " and the
    // source when it cannot be opened (0x88880005 for an untrusted host, 0x88880006 for
    // a failed download).
    HRESULT LoadScriptSource(const std::wstring& source, PageDownloader* downloader);
    // Appends a script entry: a line feed ends the text, the line count counts them.
    void AddScript(std::wstring text, std::wstring sourceName);
    const std::vector<PageScript>& Scripts() const { return scripts_; }
    // Creates the controls one "controls" element declares; an uncreatable control is
    // logged and skipped.
    HRESULT CreateControls(const PageDeferredNode& node);
    // Applies the group declarations and edits of one "layout" element.
    HRESULT ApplyGroupEdits(const PageDeferredNode& node);
    // The named group of that kind (byKind) or with that id (else), or null.
    Group* FindGroup(const wchar_t* id, bool byKind, bool overlay, bool controlGroup) const;
    // The controls of the comma list that answer IBuddyControl, in a task-memory array,
    // each with a reference.
    HRESULT GetBuddyControls(const wchar_t* ids, LONG* count, IBuddyControl*** buddies);
    // Moves each margin control to its stored position plus the offset, never below 0; a
    // margin group keeps that far inside its edge instead, with its content.
    HRESULT PlaceMarginControls(LONG left, LONG right, LONG top, LONG bottom);
    void SetTheme(Theme* theme, bool ownsTheme);
    Theme* PageTheme() const { return theme_; }
    bool OwnsTheme() const { return ownsTheme_; }
    std::size_t ObjectCount() const { return objects_.size(); }
    const PageObjectEntry& ObjectAt(std::size_t index) const { return objects_[index]; }
    std::size_t UnnamedGroupCount() const { return unnamedGroups_.size(); }
    std::size_t DeferredNodeCount() const { return controlNodes_.size() + layoutNodes_.size(); }

    // GroupOwner
    HRESULT LookupGroup(const wchar_t* id, IControlElement** element, Group** group, bool overlay,
                        bool controlGroup) override;
    HRESULT CreateGroupElement(const wchar_t* id, bool overlay, bool controlGroup, IControlElement** element,
                               Group** group) override;
    Group* RootLayoutGroup() override;
    HRESULT OnGroupCollapse(Group* group, bool collapse, bool withoutEffect) override;
    Group* FindNamedGroup(const wchar_t* id) override { return FindGroup(id, false, false, false); }
    HRESULT OnSelect(IDispatch* control, bool* handled) override;
    // Makes the page's script object and its context; a page without one behaves as one
    // without handlers.
    HRESULT CreateScriptPage();
    // The page's scripts in engine order: the base chain's (or the root script when no
    // base page is found) and then its own, a source name only once.
    HRESULT CollectScripts(Theme* theme, std::vector<PageScript>& scripts);
    HRESULT ReadMarginControls();
    HRESULT ApplyOverscanMargins(bool useOffsets);
    // Starts a transition of the given kind (4 to 9) on the page.
    HRESULT StartTransition(LONG kind);
    HRESULT SetInitialFocus();
    // Focuses the element of the root's tree with that id; S_FALSE without a root group.
    HRESULT SetFocus(const wchar_t* id);
    // The id of the focused element; nothing written when none is focused.
    HRESULT GetFocus(BSTR* id);
    // Keeps the focused element's id and deactivates the root's input.
    HRESULT SaveFocus();
    // Focuses the kept element (or the initial one) when nothing of the page is focused.
    HRESULT RestoreFocus();
    HRESULT MoveFocus(LONG command);
    // True when the root's input Select answers S_OK or 2.
    bool SelectFocused(LONG firstValue, LONG secondValue);
    // Whether a transition effect still runs in the page's tree.
    bool HasVisibleContent();
    HRESULT DrawRootGroup();
    // Starts the yield transition (2) or its end (3) on the root group.
    HRESULT StartControlTransition(bool yield);
    // The script's page context (made with the script page), or null.
    PageContext* Context() const { return context_.Get(); }
    HRESULT ResetRootGroup();
    // Lays the root group out again.
    HRESULT UpdateLayout() override;
    // Unloads the script, the objects and the resources; the page stays until released.
    void Unload();

    // The named group or else the object with that id, as ILumaroControl; S_OK with
    // null when none answers.
    HRESULT GetControl(const wchar_t* id, ILumaroControl** control);
    // The object of the table entry with that id, with a reference; S_OK with null when
    // none has it.
    HRESULT FindObject(const wchar_t* id, IControlElement** object) override;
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

    // Creates the controls and then applies the layouts of the base chain and the page.
    HRESULT CreateChainControls(Page& target);
    HRESULT ApplyChainLayouts(Page& target);
    // The base page in the page's theme, or null.
    Page* BasePage() const;
    // Removes a group from the tree or, when it is the root, the root from the page.
    void DeleteGroup(Group* group);
    void MoveGroup(Group* group, const std::wstring& siblingId, bool before);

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
    Theme* theme_ = nullptr;
    bool ownsTheme_ = false;
    std::vector<PageAction> actions_;
    std::vector<PageGroupEntry> namedGroups_;
    std::vector<PageGroupEntry> unnamedGroups_;
    std::vector<PageObjectEntry> objects_;
    std::vector<PageDeferredNode> controlNodes_;
    std::vector<PageDeferredNode> layoutNodes_;
    std::vector<PageScript> scripts_;
    ComPtr<PageContext> context_;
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
