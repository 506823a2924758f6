/*
 * Wraps the calls a control makes to its site and to its buddies, so that a missing site is
 * handled here and the references the site hands over end up with an owner.
 */
#include "LumaroControls/ControlNotify.h"

#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/com/Variant.h"

#include <utility>

void NotifyPage(IControlSite* site, IControlElement* control, CTRLN code)
{
    if (!site)
        return;
    VARIANT first;
    VARIANT second;
    VARIANT answer;
    VariantInit(&first);
    VariantInit(&second);
    VariantInit(&answer);
    site->NotifyPage(control, code, first, second, &answer);
    // Only the answer can come back holding a string or object to free; the two arguments stay
    // empty.
    VariantClear(&answer);
}

ControlRect ReadRect(IControlSite* site)
{
    ControlRect rect;
    if (site) {
        site->GetX(&rect.x);
        site->GetY(&rect.y);
        site->GetWidth(&rect.width);
        site->GetHeight(&rect.height);
    }
    return rect;
}

void BuddyList::Find(IControlSite* site, const wchar_t* ids)
{
    // Clearing first releases the former buddies even when the new id list is empty or the lookup
    // fails.
    buddies_.clear();
    if (!site || !ids || !*ids)
        return;
    const Bstr idList(ids);
    LONG count = 0;
    IBuddyControl** found = nullptr;
    if (FAILED(site->GetBuddies(idList.Get(), &count, &found)) || !found)
        return;
    // The array's references become the list's.
    for (LONG index = 0; index < count; ++index) {
        if (!found[index])
            continue;
        ComPtr<IBuddyControl> buddy;
        // Attach takes over the reference without adding one, so only the array itself is left to
        // free below. Null entries are skipped, so Count() can be lower than count.
        buddy.Attach(found[index]);
        buddies_.push_back(std::move(buddy));
    }
    CoTaskMemFree(found);
}

void BuddyList::AddRefAll(bool add)
{
    // Removal is passed as 0, not -1.
    for (const ComPtr<IBuddyControl>& buddy : buddies_)
        buddy->AddBuddyRef(add ? 1 : 0);
}
