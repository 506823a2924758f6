#pragma once
// How a cascade effect spreads over the items of its target: an element with items
// answers ICascadeTarget and, when asked, takes one copy of the cascade's inner effect
// per item from the cascade's ICascadeItemSource and starts them one after another.
// Both sides call them by slot: the operations follow IUnknown's three.
#include "platform/com/Unknown.h"

struct IControlElement;
struct IEffect;

struct ICascadeItemSource : IUnknown {
    static constexpr GUID Iid = MakeGuid("C0BE784B-F195-4DCF-B936-E9D8E778D8D7");

    // A new copy of the inner effect bound to item, with a reference for the caller; a
    // failure leaves *effect null.
    virtual HRESULT CreateItemEffect(IControlElement* item, IEffect** effect) = 0;
};

struct ICascadeTarget : IUnknown {
    static constexpr GUID Iid = MakeGuid("CB979170-1847-47E8-915B-47B9D5ECC2FB");

    // Starts the items' effects over totalTime milliseconds, in item order when forward
    // is non-zero, the first item last when firstItemLast is non-zero; kind is the value
    // the cascade was started with.
    virtual HRESULT StartCascade(LONG totalTime, ICascadeItemSource* source, LONG forward, LONG firstItemLast,
                                 LONG kind) = 0;
};
