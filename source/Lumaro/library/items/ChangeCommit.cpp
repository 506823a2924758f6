/*
 * Applies a batch of property changes in two phases. Plan copies elements, fills the pairs to send
 * and reserves room, while the object's content stays as it was; Apply then moves the prepared
 * elements in. PlannedPair::slot links the two: it is the address of the element that will stand
 * in the object when that pair's turn comes, so pairs must be applied in the order they were
 * planned.
 */
#include "Lumaro/library/items/ChangeCommit.h"

#include <algorithm>
#include <map>
#include <new>

namespace {

constexpr std::wstring_view kClassName = L"upnp:class";

// One pair as it will be applied: where it goes in the object and what it puts there.
struct PlannedPair {
    // When set, only newClass counts; slot and placed stay null.
    bool classChange = false;
    std::wstring newClass;
    // The object's element that the pair replaces or removes; null for an addition.
    MediaElement* slot = nullptr;
    // What goes into the object (null for a removal).
    std::unique_ptr<MediaElement> placed;
};

std::unique_ptr<MediaElement> NewElement(std::wstring_view name, std::wstring_view value)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(value);
    return element;
}

// Any Clone failure becomes bad_alloc, the one exception ApplyPropertyChanges turns into an
// HRESULT.
std::unique_ptr<MediaElement> Copy(const MediaElement& source)
{
    std::unique_ptr<MediaElement> copy;
    if (FAILED(source.Clone(&copy)))
        throw std::bad_alloc();
    return copy;
}

// The id is set to -1 with the new text, as Apply does for the class, so no id of the former text
// stays with it.
void SetValue(MediaElement& element, std::wstring_view value)
{
    element.value.SetText(value);
    element.value.id = -1;
}

// A desc change becomes a "desc" element with "id" and "nameSpace" attributes, and "type" only
// when one is given; other changes become a plain name and value.
std::unique_ptr<MediaElement> AddedElement(const PropertyChange& change)
{
    if (!change.desc)
        return NewElement(change.name, change.value);
    auto element = NewElement(L"desc", change.value);
    HRESULT hr = element->AddAttribute(L"id", change.descId);
    if (SUCCEEDED(hr) && !change.descType.empty())
        hr = element->AddAttribute(L"type", change.descType);
    if (SUCCEEDED(hr))
        hr = element->AddAttribute(L"nameSpace", change.descNamespace);
    if (FAILED(hr))
        throw std::bad_alloc();
    return element;
}

// Compares addresses only and never reads through element, so it can be asked about a target that
// has left the object.
bool Holds(const MediaObject& object, const MediaElement* element)
{
    return std::any_of(object.elements.begin(), object.elements.end(),
                       [element](const auto& held) { return held.get() == element; });
}

void Plan(MediaObject& object, const std::vector<PropertyChange>& changes, std::vector<PlannedPair>& planned,
          ElementPairs& pairs)
{
    // An element changed earlier in the batch -> what now stands in its place.
    std::map<const MediaElement*, MediaElement*> standIns;
    // The object keeps its old class until Apply, so the class is tracked here: changes from A to
    // B and then to C give the pairs A/B and B/C.
    std::wstring presentClass = object.upnpClass.GetText();
    std::size_t additions = 0;
    for (const PropertyChange& change : changes) {
        PlannedPair pair;
        if (!change.desc && change.name == kClassName) {
            pair.classChange = true;
            pair.newClass = change.value;
            pairs.current.push_back(NewElement(kClassName, presentClass));
            pairs.next.push_back(NewElement(kClassName, change.value));
            presentClass = change.value;
            planned.push_back(std::move(pair));
            continue;
        }
        MediaElement* target = change.target;
        if (auto standIn = standIns.find(target); target && standIn != standIns.end())
            target = standIn->second;
        else if (target && !Holds(object, target))
            target = nullptr;
        // Nothing is recorded for this change, so the pairs can be fewer than the changes.
        if (!target && change.removal)
            continue;
        if (target) {
            pairs.current.push_back(Copy(*target));
            if (!change.removal) {
                pair.placed = Copy(*target);
                SetValue(*pair.placed, change.value);
            }
            // The key is the original target, since later changes still name that one. If E is set
            // to "a" and then to "b", the first change plans E1 in slot E and the second finds E1
            // and plans E2 in slot E1.
            standIns[change.target] = pair.placed.get();
        } else {
            pair.placed = AddedElement(change);
            pairs.current.push_back(nullptr);
            ++additions;
        }
        pair.slot = target;
        // The pair gets its own copy because placed itself moves into the object.
        pairs.next.push_back(pair.placed ? Copy(*pair.placed) : nullptr);
        planned.push_back(std::move(pair));
    }
    // Appending below must not fail half-way.
    object.elements.reserve(object.elements.size() + additions);
}

void Apply(MediaObject& object, std::vector<PlannedPair>& planned)
{
    for (PlannedPair& pair : planned) {
        if (pair.classChange) {
            object.upnpClass.SetText(pair.newClass);
            object.upnpClass.id = -1;
            continue;
        }
        if (!pair.slot) {
            object.elements.push_back(std::move(pair.placed));
            continue;
        }
        // The slot is searched by address at this point because earlier erasures shift positions.
        // The search finds it: Plan accepted only elements that the object held or that an earlier
        // pair puts in, and moving a unique_ptr keeps the address.
        auto slot = std::find_if(object.elements.begin(), object.elements.end(),
                                 [&pair](const auto& held) { return held.get() == pair.slot; });
        if (pair.placed)
            *slot = std::move(pair.placed);
        else
            object.elements.erase(slot);
    }
}

} // namespace

HRESULT ApplyPropertyChanges(MediaObject& object, const std::vector<PropertyChange>& changes, ElementPairs* pairs)
{
    pairs->current.clear();
    pairs->next.clear();
    std::vector<PlannedPair> planned;
    try {
        pairs->current.reserve(changes.size());
        pairs->next.reserve(changes.size());
        Plan(object, changes, planned, *pairs);
    } catch (const std::bad_alloc&) {
        // Plan may have stopped between its two lists, so both are emptied rather than given out
        // half filled.
        pairs->current.clear();
        pairs->next.clear();
        return E_OUTOFMEMORY;
    }
    Apply(object, planned);
    return S_OK;
}
