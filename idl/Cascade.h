#pragma once
// How a cascade effect spreads over the items of its target: a layout group (ILayoutGroup's
// Cascade) takes one copy of the cascade's inner effect per item from the cascade's
// ICascadeItemSource and starts them one after another. Both sides call it by slot: the
// operation follows IUnknown's three.
#include "platform/com/Unknown.h"

struct IControlElement;
struct IEffect;

struct ICascadeItemSource : IUnknown {
    static constexpr GUID Iid = MakeGuid("C0BE784B-F195-4DCF-B936-E9D8E778D8D7");

    // A new copy of the inner effect bound to item, with a reference for the caller; a
    // failure leaves *effect null.
    virtual HRESULT CreateItemEffect(IControlElement* item, IEffect** effect) = 0;
};
