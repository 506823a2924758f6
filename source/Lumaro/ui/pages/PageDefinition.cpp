// The page's definition: parsing its files, the second stage that builds controls and
// groups from the base chain, page classes' clones, group lookups and unloading.
#include "Lumaro/ui/ListText.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageContext.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/pages/PageSourceErrors.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "Lumaro/ui/skin/CurrentThemeScope.h"
#include "Lumaro/ui/skin/StyleParser.h"
#include "Lumaro/ui/skin/Theme.h"
#include "common/LocalTime.h"
#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/fs/CompanionFile.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"
#include "platform/xml/ElementAttribute.h"

#include <algorithm>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace {

// Reads one string property through the getter passed in. A failed call or a null BSTR gives
// nullopt, which stays distinct from an empty string when keys are compared.
std::optional<std::wstring> NodeText(IXMLDOMNode* node, HRESULT (IXMLDOMNode::*read)(BSTR*))
{
    Bstr text;
    if (FAILED((node->*read)(&text)) || !text.Get())
        return std::nullopt;
    return std::wstring(BstrView(text.Get()));
}

// The element's typed value as text.
std::wstring TypedText(IXMLDOMElement* element)
{
    Variant value;
    if (FAILED(element->get_nodeTypedValue(&value)) || value.vt != VT_BSTR)
        return {};
    return std::wstring(BstrView(value.bstrVal));
}

// A missing attribute counts as false, and the match is exact: "True" or "1" is not accepted.
bool IsYesOrTrue(const std::optional<std::wstring>& text)
{
    return text && (*text == L"yes" || *text == L"true");
}

// Calls visit with every child element of parent, in document order; other nodes (text,
// comments, processing instructions) are skipped. Stops at the first failure.
template <class Visit>
HRESULT ForEachChildElement(IXMLDOMElement* parent, Visit visit)
{
    ComPtr<IXMLDOMNode> node;
    parent->get_firstChild(&node);
    while (node) {
        DOMNodeType type = NODE_INVALID;
        node->get_nodeType(&type);
        ComPtr<IXMLDOMElement> element;
        if (type == NODE_ELEMENT
            && SUCCEEDED(node->QueryInterface(IXMLDOMElement::Iid, reinterpret_cast<void**>(&element))) && element) {
            if (HRESULT hr = visit(element.Get()); FAILED(hr))
                return hr;
        }
        // The sibling is read only after the visit, so a visitor must leave the child in its place
        // in the tree or the walk loses its position.
        ComPtr<IXMLDOMNode> next;
        node->get_nextSibling(&next);
        node = next;
    }
    return S_OK;
}

// The path of base + name: an existing file found exact first, else by name without
// regard to case; the plain joined path when neither exists.
std::wstring ProbeCandidate(const std::wstring& base, const std::wstring& name, bool& exists)
{
    const std::wstring joined = base + name;
    // The split is made on the joined path because the name may hold folders: "skin/" and
    // "js/a.js" become the folder "skin/js/" and the file "a.js". A path without a slash counts as
    // not existing.
    const std::size_t slash = joined.rfind(L'/');
    std::wstring found;
    exists = slash != std::wstring::npos
        && FindCompanionFile(std::wstring_view(joined).substr(0, slash + 1), joined.substr(slash + 1), found);
    return exists ? found : joined;
}

// The sort order of namedGroups_: by id, then groups before overlays, then plain groups before
// control groups. For one id that gives group, controlgroup, overlay. Equal keys return false, as
// lower_bound needs.
bool GroupKeyBefore(const PageGroupEntry& entry, const std::wstring& id, bool overlay, bool controlGroup)
{
    if (int order = std::wcscmp(entry.group->Id().c_str(), id.c_str()); order != 0)
        return order < 0;
    if (entry.group->IsOverlay() != overlay)
        return !entry.group->IsOverlay();
    return !entry.group->IsControlGroup() && controlGroup;
}

} // namespace

// Only records the pointer and who owns it. A theme owned until now is not deleted, so callers
// must not replace one; Unload does the deleting.
void Page::SetTheme(Theme* theme, bool ownsTheme)
{
    theme_ = theme;
    ownsTheme_ = ownsTheme;
}

// The first style element gives the page its own copy of the global theme, so its styles do not
// change the global one. Further style elements add to the same copy.
HRESULT Page::ParseStyleElement(IXMLDOMElement* style, const std::wstring& pageFolder, ResourceResolver* resolver,
                                PageDownloader* downloader)
{
    if (!ownsTheme_) {
        auto own = std::make_unique<Theme>();
        // If the copy fails, the unique_ptr frees the partly filled theme and the page keeps the
        // one it had.
        if (HRESULT hr = engine_->Resources().GlobalTheme().CopyInto(*own); FAILED(hr))
            return hr;
        SetTheme(own.release(), true);
    }
    return engine_->Resources().ParseStyle(style, pageFolder, resolver, *theme_, downloader);
}

// The first stage of building a page. Styles, scripts and actions are taken in at once, while
// controls and layouts are only recorded, to be built by Load together with those of the base
// pages.
HRESULT Page::ParsePageElement(IXMLDOMElement* root, const std::wstring& pageFolder, ResourceResolver* resolver,
                               PageDownloader* downloader)
{
    if (!root)
        return E_POINTER;
    CurrentThemeScope current(*engine_, theme_ ? theme_ : engine_->Resources().CurrentTheme());
    // A missing attribute leaves focusId_ unset, which Load takes as the sign to use a base page's
    // value.
    if (auto focusId = ElementAttributeText(root, L"focus-id"))
        focusId_ = std::move(focusId);
    if (auto inherit = ElementAttributeText(root, L"inherit"))
        inherit_ = std::move(inherit);
    return ForEachChildElement(root, [&](IXMLDOMElement* child) -> HRESULT {
        const std::wstring name = NodeText(child, &IXMLDOMNode::get_baseName).value_or(std::wstring());
        // An allocation failure becomes an HRESULT inside the visitor, so it stops the walk over
        // the children like any other failure.
        try {
            if (name == L"style")
                return ParseStyleElement(child, pageFolder, resolver, downloader);
            if (name == L"behavior") {
                // The attribute only has to be present; its value is not kept. The text is filed
                // under the page's own file name.
                if (ElementAttributeText(child, L"scriptlang"))
                    AddScript(TypedText(child), file_);
                return S_OK;
            }
            if (name == L"actions") {
                return ForEachChildElement(child, [&](IXMLDOMElement* action) -> HRESULT {
                    if (NodeText(action, &IXMLDOMNode::get_baseName) != L"action")
                        return S_OK;
                    // A repeated id returns the existing record, so the last action with that id
                    // in the file wins. Actions without an id share the single record with an
                    // empty id.
                    PageAction* record = AddAction(ElementAttributeText(action, L"id").value_or(std::wstring()));
                    record->script = TypedText(action);
                    record->language = ElementAttributeText(action, L"scriptlang").value_or(std::wstring());
                    return S_OK;
                });
            }
            // The resolver is stored beside the element because LoadProperties needs it later,
            // when CreateControls or ApplyGroupEdits handles the node.
            if (name == L"controls" || name == L"layout") {
                (name == L"controls" ? controlNodes_ : layoutNodes_).push_back({child, resolver});
                return S_OK;
            }
            if (name == L"script") {
                const auto src = ElementAttributeText(child, L"src");
                if (!src)
                    return S_OK;
                std::wstring source = *src;
                if (!HasHttpScheme(source)) {
                    // The folders are tried in this order: the page's own, the resolver's base,
                    // the default resolver's base. The first one that has the file wins.
                    std::vector<std::wstring> bases{pageFolder};
                    if (resolver)
                        bases.emplace_back(resolver->GetBase(), resolver->GetBaseLength());
                    if (ResourceResolver* fallback = engine_->Resources().DefaultResolver())
                        bases.emplace_back(fallback->GetBase(), fallback->GetBaseLength());
                    // If no folder has the file, source ends as the path joined to the last one,
                    // and that is the name LoadScriptSource logs when it cannot open it.
                    for (const std::wstring& base : bases) {
                        bool exists = false;
                        source = ProbeCandidate(base, *src, exists);
                        if (exists)
                            break;
                    }
                }
                return LoadScriptSource(source, downloader);
            }
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    });
}

// The binary search relies on actions_ being sorted by wcscmp, which AddAction maintains.
const PageAction* Page::FindAction(const wchar_t* id) const
{
    if (!id)
        return nullptr;
    const auto found =
        std::lower_bound(actions_.begin(), actions_.end(), id, [](const PageAction& action, const wchar_t* key) {
            return std::wcscmp(action.id.c_str(), key) < 0;
        });
    // lower_bound gives the first id that is not smaller, so equality must still be tested:
    // looking for "b" among "a" and "c" lands on "c" and returns null.
    return found != actions_.end() && found->id == id ? &*found : nullptr;
}

// Finds or inserts the record at its sorted place. Use the returned pointer before the next
// insertion, which can move the records.
PageAction* Page::AddAction(const std::wstring& id)
{
    const auto at =
        std::lower_bound(actions_.begin(), actions_.end(), id, [](const PageAction& action, const std::wstring& key) {
            return std::wcscmp(action.id.c_str(), key.c_str()) < 0;
        });
    if (at != actions_.end() && at->id == id)
        return &*at;
    return &*actions_.insert(at, PageAction{id, {}, {}});
}

// Makes the text end with a line break, so that every script fills whole lines and its line count
// is exact.
void Page::AddScript(std::wstring text, std::wstring sourceName)
{
    std::size_t end = text.size();
    // Trailing carriage returns are skipped for the test only and stay in the text: "a\n\r" is
    // left as it is, while "a\r" becomes "a\r\n". An empty text becomes a single line break.
    while (end > 0 && text[end - 1] == L'\r')
        --end;
    if (end == 0 || text[end - 1] != L'\n')
        text.push_back(L'\n');
    // Counted before the text is moved into the record. "a\nb" has gained its final break by now
    // and counts as 2 lines.
    const auto lines = static_cast<LONG>(std::count(text.begin(), text.end(), L'\n'));
    scripts_.push_back({std::move(text), std::move(sourceName), lines});
}

// Reads a script from an HTTP address through the downloader, or from a local file, and decodes it
// as UTF-8. A failure returned here also stops the parsing of the page.
HRESULT Page::LoadScriptSource(const std::wstring& source, PageDownloader* downloader)
{
    std::string bytes;
    HRESULT hr = S_OK;
    if (HasHttpScheme(source)) {
        ComPtr<IStream> stream;
        // The host is checked before the request is made, so a refused host is not contacted.
        // Without a downloader every HTTP source is refused.
        if (!downloader || !downloader->IsTrustedHost(source.c_str()))
            hr = kUntrustedHost;
        else if (FAILED(downloader->Request(source.c_str(), false, &stream)) || !stream)
            hr = kDownloadFailed;
        if (SUCCEEDED(hr)) {
            char buffer[4096];
            ULONG read = 0;
            // A successful read of zero bytes marks the end. Only the bytes reported in read are
            // valid, since a read may fill less than the buffer. A failure partway discards what
            // was collected.
            while (SUCCEEDED(hr = stream->Read(buffer, sizeof buffer, &read)) && read > 0)
                bytes.append(buffer, read);
            if (FAILED(hr))
                return hr;
        }
    } else {
        // Binary mode leaves the bytes and line ends unchanged for the decoder.
        std::ifstream file(WideToUtf8(source), std::ios::binary);
        if (!file)
            hr = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        else
            bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    if (FAILED(hr)) {
        GetTraceLog().Info((L"Failed to open " + source).c_str());
        return hr;
    }
    AddScript(Utf8ToWide(bytes), source);
    return S_OK;
}

// Looks the base up by name in the theme on each call. Null means that the page inherits from
// nothing, has no theme or names a page the theme does not have, and it ends the walks along the
// chain.
Page* Page::BasePage() const
{
    return inherit_ && theme_ ? theme_->FindPage(inherit_->c_str()) : nullptr;
}

// Recurses to the farthest base first. If C inherits from B and B from A, the nodes run in the
// order A, B, C, all into target, so the properties of a nearer page are applied over those of its
// bases.
HRESULT Page::CreateChainControls(Page& target)
{
    if (Page* base = BasePage()) {
        if (HRESULT hr = base->CreateChainControls(target); FAILED(hr))
            return hr;
    }
    for (const PageDeferredNode& node : controlNodes_) {
        if (HRESULT hr = target.CreateControls(node); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Uses the same base-first order, so a page's layout can move, delete or change groups that a base
// layout has already made in target.
HRESULT Page::ApplyChainLayouts(Page& target)
{
    if (Page* base = BasePage()) {
        if (HRESULT hr = base->ApplyChainLayouts(target); FAILED(hr))
            return hr;
    }
    for (const PageDeferredNode& node : layoutNodes_) {
        if (HRESULT hr = target.ApplyGroupEdits(node); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The second stage: merges what the bases supply, then builds the controls and the groups. loaded_
// is set even when a step fails, so only the first call reports the failure and later ones return
// S_OK at once.
HRESULT Page::Load()
{
    if (loaded_)
        return S_OK;
    PageHold hold(*this);
    // The controls resolve their fonts, pictures, sounds and effects in the page's theme.
    CurrentThemeScope current(*engine_, theme_ ? theme_ : engine_->Resources().CurrentTheme());
    if (!focusId_) {
        // The nearest base that has a focus id wins.
        for (Page* base = BasePage(); base; base = base->BasePage()) {
            if (base->focusId_) {
                focusId_ = base->focusId_;
                break;
            }
        }
    }
    HRESULT hr = S_OK;
    try {
        // The walk goes from the nearest base outwards and adds only ids not yet present, so
        // nearer definitions win. If the page has "ok" and its base has "ok" and "cancel", only
        // "cancel" is copied.
        for (Page* base = BasePage(); base; base = base->BasePage()) {
            for (const PageAction& action : base->actions_) {
                if (!FindAction(action.id.c_str()))
                    *AddAction(action.id) = action;
            }
        }
        hr = CreateChainControls(*this);
        if (SUCCEEDED(hr))
            hr = ApplyChainLayouts(*this);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    // Runs after a failure too, so whatever part of the layout was built is still attached.
    if (Group* root = RootLayoutGroup())
        root->Attach();
    // An own theme keeps only what the controls use. What is left, and what the controls
    // added to the global theme (definitions of picture files), takes the engine's shared
    // pictures, fonts and sounds; entries attached before are shared, not loaded again.
    if (theme_) {
        // A theme the page does not own is left unpurged, because others may use its entries.
        if (ownsTheme_)
            theme_->PurgeUnused();
        theme_->AttachToEngine(*engine_);
    }
    loaded_ = true;
    return hr;
}

// Finds or creates the control for each child element, replaces it with a clone of its class if it
// names one, and loads the element's attributes last, so that they override the values of the
// class.
HRESULT Page::CreateControls(const PageDeferredNode& node)
{
    ResourceResolver* resolverB = engine_->Resources().DefaultResolver();
    return ForEachChildElement(node.element.Get(), [&](IXMLDOMElement* child) -> HRESULT {
        PageObjectEntry key;
        key.typeName = NodeText(child, &IXMLDOMNode::get_baseName);
        key.namespaceUri = NodeText(child, &IXMLDOMNode::get_namespaceURI);
        key.id = ElementAttributeText(child, L"id");
        const auto prefix = NodeText(child, &IXMLDOMNode::get_prefix);
        const auto className = ElementAttributeText(child, L"class");
        // Id, type and namespace together form the key, so a derived page's element reuses the
        // control its base made. Missing ids compare equal: an element without an id takes the
        // first such entry of its type and namespace.
        auto at = std::find_if(objects_.begin(), objects_.end(), [&](const PageObjectEntry& entry) {
            return entry.id == key.id && entry.typeName == key.typeName && entry.namespaceUri == key.namespaceUri;
        });
        if (at == objects_.end()) {
            AddObject(key);
            // The entry is searched for again because AddObject chooses its place and the old
            // iterator may no longer be valid. The empty object marks the new entry.
            at = std::find_if(objects_.begin(), objects_.end(), [&](const PageObjectEntry& entry) {
                return !entry.object && entry.id == key.id && entry.typeName == key.typeName
                    && entry.namespaceUri == key.namespaceUri;
            });
        }
        // An entry can already hold its object, made from a base page's node or copied by Clone,
        // and is then not created again.
        if (!at->object) {
            auto& create = engine_->Hooks().createControl;
            HRESULT created = E_FAIL;
            if (create) {
                // The hook gets the entry and stores the object in it itself, while the plug-in
                // path returns the object through a pointer.
                created = create(key.typeName.value_or(L""), key.namespaceUri.value_or(L""), *this, *at);
            } else {
                ComPtr<IControlElement> control;
                created = engine_->Plugins().CreateControl(key.typeName.value_or(L"").c_str(),
                                                           key.namespaceUri.value_or(L"").c_str(), this, &control);
                at->object = control;
            }
            if (FAILED(created) || !at->object) {
                // A control that cannot be created is dropped and logged, and the page goes on
                // loading. The message uses key because the iterator is invalid after the erase.
                objects_.erase(at);
                const std::wstring qualified =
                    (prefix && !prefix->empty() ? *prefix + L":" : std::wstring()) + key.typeName.value_or(L"");
                GetTraceLog().Info((L"Control " + key.id.value_or(L"") + L" " + qualified + L" ("
                                    + key.namespaceUri.value_or(L"") + L") cannot be created")
                                       .c_str());
                return S_OK;
            }
        }
        if (className && theme_) {
            if (PageObjectEntry* found = theme_->FindControlClass(
                    className->c_str(), key.typeName.value_or(L"").c_str(), key.namespaceUri.value_or(L"").c_str());
                found && found->object) {
                ComPtr<IControlElement> clone;
                if (SUCCEEDED(found->object->Clone(&clone)) && clone) {
                    // The clone replaces the whole object, including properties set earlier from a
                    // base page. If cloning fails, the existing object stays in use.
                    at->object->Detach();
                    at->object = clone;
                }
            }
        }
        // The local reference keeps the control alive through LoadProperties even if objects_
        // changes meanwhile.
        ComPtr<IControlElement> control = at->object;
        return control->LoadProperties(child, node.resolver.Get(), resolverB);
    });
}

// Each group, controlgroup or overlay element edits the group with the same id and kind, or
// creates one when there is none. Other elements are ignored.
HRESULT Page::ApplyGroupEdits(const PageDeferredNode& node)
{
    ResourceResolver* resolverB = engine_->Resources().DefaultResolver();
    return ForEachChildElement(node.element.Get(), [&](IXMLDOMElement* child) -> HRESULT {
        const std::wstring name = NodeText(child, &IXMLDOMNode::get_baseName).value_or(std::wstring());
        if (name != L"group" && name != L"controlgroup" && name != L"overlay")
            return S_OK;
        const bool overlay = name == L"overlay";
        const bool controlGroup = name == L"controlgroup";
        const auto id = ElementAttributeText(child, L"id");
        ComPtr<IControlElement> element;
        ComPtr<Group> group;
        if (id)
            LookupGroup(id->c_str(), &element, &group, overlay, controlGroup);
        if (!group) {
            element = nullptr;
            // An element without an id cannot match an existing group, so it makes a new one each
            // time.
            if (HRESULT hr = CreateGroupElement(id ? id->c_str() : nullptr, overlay, controlGroup, &element, &group);
                FAILED(hr))
                return hr;
        }
        // Being the root comes before deletion, and deletion before moving; only one of them is
        // carried out per element. Only a plain group can become the root.
        if (name == L"group" && IsYesOrTrue(ElementAttributeText(child, L"root"))) {
            rootGroup_ = group.Get();
        } else if (id && IsYesOrTrue(ElementAttributeText(child, L"delete"))) {
            DeleteGroup(group.Get());
        } else if (RootLayoutGroup()) {
            // Moving needs a root that is already set, by this layout or a base's. before-id takes
            // precedence when both attributes are given.
            if (const auto before = ElementAttributeText(child, L"before-id"))
                MoveGroup(group.Get(), *before, true);
            else if (const auto after = ElementAttributeText(child, L"after-id"))
                MoveGroup(group.Get(), *after, false);
        }
        // Runs after the edit for every group, including one that has just been deleted from the
        // layout.
        return element->LoadProperties(child, node.resolver.Get(), resolverB);
    });
}

// Takes the group out of the layout only. Its entry stays in the page's lists, so it can still be
// found by id, and Unload tears it down. Deleting the root leaves the page without one.
void Page::DeleteGroup(Group* group)
{
    Group* root = RootLayoutGroup();
    if (root == group)
        rootGroup_ = nullptr;
    else if (root)
        root->RemoveChild(group);
}

void Page::MoveGroup(Group* group, const std::wstring& siblingId, bool before)
{
    // The kind is ignored, so among groups sharing the id the first in sort order is taken: a
    // plain group before a control group before an overlay.
    Group* sibling = FindGroup(siblingId.c_str(), false, false, false);
    Group* root = RootLayoutGroup();
    // Tested before the removal, so an unknown sibling leaves the group where it was.
    if (!sibling || !root)
        return;
    root->RemoveChild(group);
    root->InsertNextTo(group, sibling, before);
}

// Makes a group, gives it its owners and site, and files it with the page. On success the caller
// receives two references to the same object, one through each out parameter, besides the one the
// page keeps.
HRESULT Page::CreateGroupElement(const wchar_t* id, bool overlay, bool controlGroup, IControlElement** element,
                                 Group** group)
{
    if (!element || !group)
        return E_POINTER;
    ComPtr<Group> created;
    if (HRESULT hr = Group::CreateInstance(&created); FAILED(hr))
        return hr;
    created->SetOwners(engine_, this);
    // The kind and the id form the sort key that later searches read from the group, so both are
    // set before it enters the list.
    created->SetKind(overlay, controlGroup);
    created->SetId(id ? id : L"");
    ComPtr<IControlSite> site;
    if (auto& createSite = engine_->Hooks().createControlSite) {
        if (HRESULT hr = createSite(*this, &site); FAILED(hr))
            return hr;
    } else {
        site = MakeComObject<ControlSite>(engine_, this);
    }
    created->SetSite(site.Get());
    PageGroupEntry entry{created.Get(), created};
    try {
        // Inserting at the lower bound keeps namedGroups_ sorted. Groups with a null or empty id
        // go to the other list, which FindGroup does not search.
        if (id && *id) {
            const auto at = std::lower_bound(namedGroups_.begin(), namedGroups_.end(), std::wstring(id),
                                             [&](const PageGroupEntry& item, const std::wstring& key) {
                                                 return GroupKeyBefore(item, key, overlay, controlGroup);
                                             });
            namedGroups_.insert(at, std::move(entry));
        } else {
            unnamedGroups_.push_back(std::move(entry));
        }
    } catch (const std::bad_alloc&) {
        // This is the group's own Detach, unlike created.Detach() below, which hands the smart
        // pointer's reference to the caller.
        created->Detach();
        return E_OUTOFMEMORY;
    }
    *element = created.Get();
    (*element)->AddRef();
    *group = created.Detach();
    return S_OK;
}

// Returns a borrowed pointer without adding a reference. overlay and controlGroup matter only when
// byKind is true.
Group* Page::FindGroup(const wchar_t* id, bool byKind, bool overlay, bool controlGroup) const
{
    if (!id)
        return nullptr;
    for (const PageGroupEntry& entry : namedGroups_) {
        if (entry.group->Id() == id
            && (!byKind || (entry.group->IsOverlay() == overlay && entry.group->IsControlGroup() == controlGroup)))
            return entry.group.Get();
    }
    return nullptr;
}

// A miss is not an error: the result is S_OK with both pointers null. A hit adds one reference for
// each out parameter.
HRESULT Page::LookupGroup(const wchar_t* id, IControlElement** element, Group** group, bool overlay, bool controlGroup)
{
    if (!element || !group)
        return E_POINTER;
    *element = nullptr;
    *group = FindGroup(id, true, overlay, controlGroup);
    if (*group) {
        (*group)->AddRef();
        *element = *group;
        (*element)->AddRef();
    }
    return S_OK;
}

// Null when no root is set or the root is not a layout group. The cast relies on GetGroupObject
// storing a Group pointer; no reference is taken here.
Group* Page::RootLayoutGroup()
{
    ComPtr<ILayoutGroup> layout;
    void* group = nullptr;
    if (!rootGroup_ || FAILED(rootGroup_->QueryInterface(ILayoutGroup::Iid, reinterpret_cast<void**>(&layout)))
        || !layout)
        return nullptr;
    layout->GetGroupObject(&group);
    return static_cast<Group*>(group);
}

// Returns the listed controls that offer IBuddyControl. The caller releases each entry and frees
// the array with CoTaskMemFree. If none is found, the result is S_OK with a zero count and a null
// array.
HRESULT Page::GetBuddyControls(const wchar_t* ids, LONG* count, IBuddyControl*** buddies)
{
    if (!count || !buddies)
        return E_POINTER;
    *count = 0;
    *buddies = nullptr;
    // Ids that do not qualify are left out, so positions need not match the list: "a,x,b" without
    // an "x" gives 2 entries. Until the array exists these smart pointers hold the references and
    // release them if allocation fails.
    std::vector<ComPtr<IBuddyControl>> found;
    for (const std::wstring& id : SplitCommaList(ids ? ids : L"")) {
        ComPtr<ILumaroControl> control;
        ComPtr<IBuddyControl> buddy;
        if (SUCCEEDED(GetControl(id.c_str(), &control)) && control
            && SUCCEEDED(control->QueryInterface(IBuddyControl::Iid, reinterpret_cast<void**>(&buddy))) && buddy)
            found.push_back(buddy);
    }
    if (found.empty())
        return S_OK;
    auto** array = static_cast<IBuddyControl**>(CoTaskMemAlloc(found.size() * sizeof(IBuddyControl*)));
    if (!array)
        return E_OUTOFMEMORY;
    // Detach moves each reference into the raw array without releasing it.
    for (std::size_t index = 0; index < found.size(); ++index)
        array[index] = found[index].Detach();
    *count = static_cast<LONG>(found.size());
    *buddies = array;
    return S_OK;
}

// Copies the definition and clones each control. Groups and the theme are not copied here; the
// recorded layout nodes go along, so that Load can build the groups for the copy.
HRESULT Page::Clone(Page** page, bool markAsLoading)
{
    if (!page)
        return E_POINTER;
    *page = nullptr;
    Page* copy = new Page(engine_);
    // The optional lets the loading mark depend on the argument while still ending at a chosen
    // point.
    std::optional<PageStack::LoadingPageScope> loading;
    if (markAsLoading && engine_)
        loading.emplace(engine_->Pages(), copy);
    HRESULT hr = S_OK;
    copy->name_ = name_;
    copy->inherit_ = inherit_;
    copy->focusId_ = focusId_;
    copy->actions_ = actions_;
    for (const PageObjectEntry& entry : objects_) {
        PageObjectEntry cloned = entry;
        // Cleared so that the copy does not share the original's control and the out pointer for
        // the clone starts empty.
        cloned.object = nullptr;
        if (entry.object && FAILED(hr = entry.object->Clone(&cloned.object)))
            break;
        copy->objects_.push_back(std::move(cloned));
    }
    copy->scripts_ = scripts_;
    copy->controlNodes_ = controlNodes_;
    copy->layoutNodes_ = layoutNodes_;
    // Ended before the copy may be released below, so the scope does not outlive the page it
    // names.
    loading.reset();
    if (FAILED(hr)) {
        copy->Release();
        return hr;
    }
    *page = copy;
    return S_OK;
}

HRESULT Page::OnGroupCollapse(Group* group, bool collapse, bool withoutEffect)
{
    if (Group* root = RootLayoutGroup(); root && group)
        root->CollapseChild(group, collapse, withoutEffect);
    return S_OK;
}

// Groups are searched before controls, so a group hides a control with the same id. S_OK can come
// with a null pointer when the object found lacks the interface, so callers test both.
HRESULT Page::GetControl(const wchar_t* id, ILumaroControl** control)
{
    if (!control)
        return E_POINTER;
    *control = nullptr;
    if (Group* group = FindGroup(id, false, false, false)) {
        group->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(control));
        return S_OK;
    }
    ComPtr<IControlElement> object;
    const HRESULT hr = FindObject(id, &object);
    if (FAILED(hr) || !object)
        return hr;
    object->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(control));
    return S_OK;
}

// Takes the page apart in order of dependence: script access first, then controls and groups, then
// the theme they draw on. The parsed definition goes as well, so the page has to be parsed again
// before it can be rebuilt.
void Page::Unload()
{
    // Scripts may still hold the context. Clearing its page first makes their calls fail instead
    // of reaching a half-dismantled page.
    if (context_) {
        context_->ClearPage();
        context_ = nullptr;
    }
    sounds_.clear();
    actions_.clear();
    // The list is moved to a local before the controls are detached, so a call back into the page
    // finds it empty and cannot disturb the loop.
    std::vector<PageObjectEntry> objects = std::move(objects_);
    objects_.clear();
    for (PageObjectEntry& entry : objects) {
        if (entry.object)
            entry.object->Detach();
    }
    objects.clear();
    std::vector<PageGroupEntry> named = std::move(namedGroups_);
    std::vector<PageGroupEntry> unnamed = std::move(unnamedGroups_);
    namedGroups_.clear();
    unnamedGroups_.clear();
    // Every group is torn down before the first is released, so the groups in these lists are
    // still alive if one refers to another during teardown.
    for (const auto* groups : {&named, &unnamed}) {
        for (const PageGroupEntry& entry : *groups)
            entry.group->Teardown();
    }
    rootGroup_ = nullptr;
    named.clear();
    unnamed.clear();
    // Deleted only after the controls and groups are gone, since they resolve their fonts and
    // pictures in it. Resetting the pointer and the flag keeps a second Unload from deleting it
    // again.
    if (ownsTheme_)
        delete theme_;
    theme_ = nullptr;
    ownsTheme_ = false;
    listeners_.clear();
    scripts_.clear();
    controlNodes_.clear();
    layoutNodes_.clear();
    focusId_.reset();
    inherit_.reset();
    scriptObject_ = nullptr;
    scriptPage_ = nullptr;
    // What the page acquired while it loaded and never made global goes with it.
    if (engine_)
        engine_->Resources().ReleaseLoadingResources(this);
}
