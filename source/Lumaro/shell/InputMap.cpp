/*
 * Turns input codes into logical button names, and logical names or menu commands into lists of
 * commands. The constructor builds the name tables first, because the readers called by Load use
 * them to translate symbolic names in the XML files into numbers. Load fills a hash map per kind
 * of input and a deque of button records, over which two sorted pointer indexes are laid for
 * binary search. Learned codes have a list and index of their own, rebuilt together on each
 * reload. The lookups chain: a name obtained from a code is the key that MessagesForName takes.
 */
#include "Lumaro/shell/InputMap.h"

#include "Lumaro/shell/InputNames.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/xml/XmlClassObjects.h"
#include "platform/xml/XmlDom.h"

#include <algorithm>
#include <climits>
#include <cwchar>

namespace {

// A decimal number as the maps write it: leading blanks, a sign and digits; no
// digits give 0.
int32_t DecimalValue(const std::wstring& text)
{
    // Values beyond 32 bits are held at the limit: "3000000000" gives 2147483647. Text after the
    // digits is ignored, so "12ab" gives 12. "play" gives 0, which ReadButtons and ReadKeys take
    // as the sign to look the text up as a name.
    const long value = std::wcstol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

ComPtr<IXMLDOMDocument2> LoadMapDocument(const std::wstring& path)
{
    ComPtr<IXMLDOMDocument2> document;
    if (FAILED(RegisterXmlClassObjects())
        || FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IXMLDOMDocument2::Iid,
                                   reinterpret_cast<void**>(document.GetAddressOf()))))
        return {};
    // Makes load finish parsing before it returns, since the callers read the document straight
    // afterwards.
    document->put_async(VARIANT_FALSE);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A file that cannot be parsed gives S_FALSE, which SUCCEEDED would accept, so exactly S_OK is
    // required.
    if (document->load(Variant(std::wstring_view(path)), &loaded) != S_OK || loaded != VARIANT_TRUE)
        return {};
    return document;
}

std::wstring LocalName(IXMLDOMNode* node)
{
    Bstr name;
    if (FAILED(node->get_baseName(&name)))
        return {};
    return std::wstring(name.view());
}

std::wstring NodeText(IXMLDOMNode* node)
{
    Bstr text;
    if (FAILED(node->get_text(&text)))
        return {};
    return std::wstring(text.view());
}

// True when the element has the attribute (its value in `value`).
bool AttributeText(IXMLDOMElement* element, const wchar_t* name, std::wstring& value)
{
    Variant attribute;
    // A missing attribute gives S_FALSE and no string. An attribute that is present but empty
    // still returns true, with an empty value.
    if (element->getAttribute(name, &attribute) != S_OK || attribute.vt != VT_BSTR)
        return false;
    value = BstrView(attribute.bstrVal);
    return true;
}

// Calls `visit` with each child element named `childName` of a document element named
// `rootName`, both matched on their local names.
template <class Visit>
void ForEachMapElement(IXMLDOMDocument2* document, const wchar_t* rootName, const wchar_t* childName, Visit visit)
{
    ComPtr<IXMLDOMElement> root;
    if (document->get_documentElement(root.GetAddressOf()) != S_OK || !root || LocalName(root.Get()) != rootName)
        return;
    ComPtr<IXMLDOMNode> child;
    root->get_firstChild(child.GetAddressOf());
    while (child) {
        DOMNodeType type = NODE_INVALID;
        ComPtr<IXMLDOMElement> element;
        // Text and comments between the elements are siblings too and are passed over here.
        if (SUCCEEDED(child->get_nodeType(&type)) && type == NODE_ELEMENT && LocalName(child.Get()) == childName
            && SUCCEEDED(child.As(&element)))
            visit(element.Get());
        ComPtr<IXMLDOMNode> next;
        child->get_nextSibling(next.GetAddressOf());
        child = next;
    }
}

template <class Visit>
void ForEachSelected(IXMLDOMNode* node, const wchar_t* path, Visit visit)
{
    ComPtr<IXMLDOMNodeList> nodes;
    if (node->selectNodes(path, nodes.GetAddressOf()) != S_OK || !nodes)
        return;
    ComPtr<IXMLDOMNode> selected;
    // The previous node is released before the next one is stored, so no reference leaks. The list
    // answers S_FALSE with a null node at its end.
    while (nodes->nextNode(selected.ReleaseAndGetAddressOf()) == S_OK && selected)
        visit(selected.Get());
}

// Sorts by the name order and leaves the first of each run of equal names, the
// commands of the others appended to it in order.
std::vector<ButtonRecord*> MergedNameIndex(std::deque<ButtonRecord>& buttons)
{
    std::vector<ButtonRecord*> index;
    index.reserve(buttons.size());
    for (ButtonRecord& button : buttons)
        index.push_back(&button);
    // Stability keeps buttons of equal name in file order, which decides the surviving record and
    // the order of the joined commands.
    std::stable_sort(index.begin(), index.end(), [](const ButtonRecord* left, const ButtonRecord* right) {
        return NameLess(left->name.c_str(), right->name.c_str());
    });
    std::vector<ButtonRecord*> merged;
    for (ButtonRecord* button : index) {
        // Two records of one name with commands {1, 2} and {3} leave the first holding {1, 2, 3}.
        // The second stays in the deque, but no index points to it.
        if (!merged.empty() && merged.back()->name == button->name)
            merged.back()->vmsgs.insert(merged.back()->vmsgs.end(), button->vmsgs.begin(), button->vmsgs.end());
        else
            merged.push_back(button);
    }
    return merged;
}

} // namespace

InputMap::InputMap()
{
    xcardButtonTable_.Build(XcardButtonNames());
    vmsgTable_.Build(VmsgNames());
    virtualKeyTable_.Build(VirtualKeyNames());
    appCommandTable_.Build(AppCommandNames());
    mediaRemoteTable_.Build(MediaRemoteButtonNames());
}

uint32_t InputMap::ModifierFromName(const wchar_t* word)
{
    if (!word)
        return 0;
    // The comparison is case-sensitive, so "Shift" gives 0. The result fills only the top two bits
    // ("ctrl" gives 2147483648), leaving the lower 30 for the code it is combined with.
    if (std::wcscmp(word, L"shift") == 0)
        return 1u << 30;
    if (std::wcscmp(word, L"ctrl") == 0)
        return 2u << 30;
    if (std::wcscmp(word, L"alt") == 0)
        return 3u << 30;
    return 0;
}

void InputMap::Load(const std::wstring& programFolder, const std::wstring& dataFolder)
{
    CriticalSectionLock hold(lock_);
    programFolder_ = programFolder;
    dataFolder_ = dataFolder;
    if (ComPtr<IXMLDOMDocument2> document = LoadMapDocument(programFolder_ + L"remote.xml"))
        ReadButtons(document.Get());
    // Needs all the buttons read first, and may run only once over them: a second pass would
    // append the duplicates' commands again. Without a readable file the indexes are empty and the
    // lookups return null.
    BuildButtonIndexes();
    if (ComPtr<IXMLDOMDocument2> document = LoadMapDocument(programFolder_ + L"xcardremote.xml"))
        ReadXcardButtons(document.Get());
    if (ComPtr<IXMLDOMDocument2> document = LoadMapDocument(programFolder_ + L"streamzap.xml"))
        ReadStreamzapButtons(document.Get());
    if (ComPtr<IXMLDOMDocument2> document = LoadMapDocument(programFolder_ + L"keyboard.xml"))
        ReadKeys(document.Get());
}

void InputMap::ReadButtons(IXMLDOMDocument2* document)
{
    ForEachMapElement(document, L"buttons", L"button", [&](IXMLDOMElement* element) {
        ButtonRecord button;
        if (!AttributeText(element, L"name", button.name))
            return;
        std::wstring command;
        if (AttributeText(element, L"cmd", command))
            button.command = DecimalValue(command);
        // A command may be written as a number or as a name. A nonzero number is taken as it
        // stands; other text is looked up, and an unknown name is dropped while the button itself
        // is kept.
        ForEachSelected(element, L"./vkey/@code", [&](IXMLDOMNode* code) {
            const std::wstring text = NodeText(code);
            if (const int32_t number = DecimalValue(text))
                button.vmsgs.push_back(number);
            else if (const NameTableRow* row = vmsgTable_.Find(text.c_str()))
                button.vmsgs.push_back(row->value);
        });
        // A deque keeps its elements in place while it grows at the end, so pointers to records
        // hold; growing a vector could move them.
        buttons_.push_back(std::move(button));
    });
}

void InputMap::BuildButtonIndexes()
{
    nameIndex_ = MergedNameIndex(buttons_);
    // Copied after the merge, so both indexes share the same records and only the surviving
    // record's command number can be searched for.
    commandIndex_ = nameIndex_;
    // Stable again, so buttons with the same command number stay in name order and
    // MessagesForCommand returns the first of them.
    std::stable_sort(
        commandIndex_.begin(), commandIndex_.end(),
        [](const ButtonRecord* left, const ButtonRecord* right) { return left->command < right->command; });
}

void InputMap::ReadXcardButtons(IXMLDOMDocument2* document)
{
    ForEachMapElement(document, L"buttons", L"button", [&](IXMLDOMElement* element) {
        std::wstring name;
        std::wstring mapTo;
        if (!AttributeText(element, L"name", name) || !AttributeText(element, L"mapto", mapTo))
            return;
        // Names missing from the table are skipped. When two entries resolve to the same code, the
        // later one replaces the earlier.
        if (const NameTableRow* row = xcardButtonTable_.Find(name.c_str()))
            xcardMap_[static_cast<uint32_t>(row->value)] = mapTo;
    });
}

void InputMap::ReadStreamzapButtons(IXMLDOMDocument2* document)
{
    ForEachMapElement(document, L"buttons", L"button", [&](IXMLDOMElement* element) {
        std::wstring code;
        std::wstring mapTo;
        // A negative code wraps: "-1" is stored under 4294967295. StreamzapButtonName makes the
        // same conversion, so -1 finds it again.
        if (AttributeText(element, L"code", code) && AttributeText(element, L"mapto", mapTo))
            streamzapMap_[static_cast<uint32_t>(DecimalValue(code))] = mapTo;
    });
}

void InputMap::ReadKeys(IXMLDOMDocument2* document)
{
    ForEachMapElement(document, L"keys", L"key", [&](IXMLDOMElement* element) {
        std::wstring name;
        std::wstring type;
        std::wstring mapTo;
        if (!AttributeText(element, L"name", name) || !AttributeText(element, L"type", type)
            || !AttributeText(element, L"mapto", mapTo))
            return;
        std::wstring state;
        const uint32_t modifier = AttributeText(element, L"state", state) ? ModifierFromName(state.c_str()) : 0;
        const NameTable* table = nullptr;
        CodeMap* map = nullptr;
        if (type == L"vk") {
            table = &virtualKeyTable_;
            map = &keyMap_;
        } else if (type == L"appcmd") {
            table = &appCommandTable_;
            map = &appCommandMap_;
        } else if (type == L"remote") {
            // Looked up by name alone. The state plays no part, in keeping with RemoteButtonName,
            // which takes no modifier.
            if (const NameTableRow* row = mediaRemoteTable_.Find(name.c_str()))
                mediaRemoteMap_[static_cast<uint32_t>(row->value)] = mapTo;
            return;
        } else {
            return;
        }
        if (const int32_t number = DecimalValue(name))
            (*map)[static_cast<uint32_t>(number)] = mapTo;
        else if (const NameTableRow* row = table->Find(name.c_str()))
            (*map)[static_cast<uint32_t>(row->value) | modifier] = mapTo;
    });
}

void InputMap::LoadLearnedCodes()
{
    CriticalSectionLock hold(lock_);
    // The index goes first because it points into the list cleared next. A missing file then
    // simply leaves both empty.
    codeIndex_.clear();
    learnedCodes_.clear();
    if (ComPtr<IXMLDOMDocument2> document = LoadMapDocument(dataFolder_ + L"remote.xml")) {
        ForEachSelected(document.Get(), L"/buttons/button", [&](IXMLDOMNode* button) {
            ComPtr<IXMLDOMElement> element;
            std::wstring name;
            if (FAILED(ComPtr<IXMLDOMNode>(button).As(&element)) || !AttributeText(element.Get(), L"name", name)
                || name.empty())
                return;
            // A button may have several codes; each nonempty one gets an entry of its own carrying
            // the button's name.
            ForEachSelected(button, L"./code", [&](IXMLDOMNode* code) {
                std::wstring text = NodeText(code);
                if (!text.empty())
                    learnedCodes_.push_back({name, std::move(text)});
            });
        });
    }
    // Pointers are taken only once the list is complete, since each push_back above may move its
    // elements.
    for (const LearnedCode& learned : learnedCodes_)
        codeIndex_.push_back(&learned);
    // If the same code was taught for two buttons, the one earlier in the file stays in front and
    // is the one NameForCode finds.
    std::stable_sort(codeIndex_.begin(), codeIndex_.end(), [](const LearnedCode* left, const LearnedCode* right) {
        return NameLess(left->code.c_str(), right->code.c_str());
    });
}

void InputMap::LoadDemoMessages(const std::wstring& path, std::vector<int32_t>& list) const
{
    // Works without the lock because it touches only the command name table, which is filled in
    // the constructor and merely read afterwards.
    ComPtr<IXMLDOMDocument2> document = LoadMapDocument(path);
    if (!document)
        return;
    ForEachSelected(document.Get(), L"/demo/message/@name", [&](IXMLDOMNode* name) {
        if (const NameTableRow* row = vmsgTable_.Find(NodeText(name).c_str()))
            list.push_back(row->value);
    });
}

const ButtonRecord* InputMap::MessagesForName(const std::wstring& name)
{
    CriticalSectionLock hold(lock_);
    // The search must use the same order as the sort in MergedNameIndex. lower_bound gives the
    // first entry not less than the name, possibly a different one, so equality is checked
    // afterwards.
    auto found = std::lower_bound(nameIndex_.begin(), nameIndex_.end(), name,
                                  [](const ButtonRecord* button, const std::wstring& key) {
                                      return NameLess(button->name.c_str(), key.c_str());
                                  });
    // The pointer is used after the lock is released; this holds because records are neither
    // removed nor changed once Load has finished.
    return found != nameIndex_.end() && (*found)->name == name ? *found : nullptr;
}

const ButtonRecord* InputMap::MessagesForCommand(int32_t command)
{
    CriticalSectionLock hold(lock_);
    auto found = std::lower_bound(commandIndex_.begin(), commandIndex_.end(), command,
                                  [](const ButtonRecord* button, int32_t key) { return button->command < key; });
    // With commands 3, 5 and 8, a search for 6 stops at 8, which the comparison turns into null.
    return found != commandIndex_.end() && (*found)->command == command ? *found : nullptr;
}

std::wstring InputMap::NameForCode(const std::wstring& code)
{
    CriticalSectionLock hold(lock_);
    auto found = std::lower_bound(codeIndex_.begin(), codeIndex_.end(), code,
                                  [](const LearnedCode* learned, const std::wstring& key) {
                                      return NameLess(learned->code.c_str(), key.c_str());
                                  });
    // Returned as a copy, because a later LoadLearnedCodes destroys the entry it came from.
    return found != codeIndex_.end() && (*found)->code == code ? (*found)->name : std::wstring();
}

std::wstring InputMap::NameIn(const CodeMap& map, uint32_t key)
{
    // Takes the lock on behalf of the lookups below, which only pass a reference to their map. The
    // name is copied before the lock is released.
    CriticalSectionLock hold(lock_);
    auto found = map.find(key);
    return found != map.end() ? found->second : std::wstring();
}

std::wstring InputMap::XcardButtonName(int32_t code)
{
    return NameIn(xcardMap_, static_cast<uint32_t>(code));
}

std::wstring InputMap::StreamzapButtonName(int32_t code)
{
    return NameIn(streamzapMap_, static_cast<uint32_t>(code));
}

std::wstring InputMap::KeyName(int32_t key, int32_t modifier)
{
    // The shift binds tighter than the OR, giving the key ReadKeys stored: key 65 with modifier 2
    // becomes 2147483713. A combination absent from the map gives an empty name, with no fallback
    // to the unmodified key.
    return NameIn(keyMap_, static_cast<uint32_t>(key) | static_cast<uint32_t>(modifier) << 30);
}

std::wstring InputMap::AppCommandName(int32_t command, int32_t modifier)
{
    return NameIn(appCommandMap_, static_cast<uint32_t>(command) | static_cast<uint32_t>(modifier) << 30);
}

std::wstring InputMap::RemoteButtonName(int32_t code)
{
    return NameIn(mediaRemoteMap_, static_cast<uint32_t>(code));
}
