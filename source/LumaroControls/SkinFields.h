#pragma once
// The fields a control reserves for its skin attributes, laid out as the host's attribute
// reader writes them (the skin attribute tables), each owning what it holds: a string
// field is a TaskString; SkinHandle is a named resource whose handle the site fills at
// Attach; SkinEffect an effect text with the effect the site makes from it. Copies take
// the names only: a copy resolves its own handles and effects at its Attach.
#include "idl/Effect.h"
#include "idl/SkinAttributes.h"
#include "platform/com/TaskString.h"

#include <cstddef>

struct SkinHandle : NamedHandle {
    SkinHandle();
    SkinHandle(const SkinHandle& other);
    SkinHandle& operator=(const SkinHandle& other);
    ~SkinHandle();

    bool HasName() const { return name && *name; }
};

struct SkinEffect : EffectReference {
    SkinEffect();
    SkinEffect(const SkinEffect& other);
    SkinEffect& operator=(const SkinEffect& other);
    ~SkinEffect();

    // Each does nothing (IsRunning answers false) without an effect object.
    void Start();
    void Stop();
    bool IsRunning() const;
    // The effect's eased value between from and to; to itself without an effect.
    float ApplyScroll(float from, float to) const;
};

// An effect field a control holds on one of its parts (a link, a row, a scroll bar) with
// the kind it plays there (1 focus in, 2 focus out, 3 pressed).
struct HeldSkinEffect {
    SkinEffect* effect = nullptr;
    int kind = 0;

    bool IsRunning() const { return effect && effect->IsRunning(); }
};

// Task strings start empty, never null.
struct SkinText : TaskString {
    SkinText() { Assign(L""); }
};

static_assert(sizeof(SkinHandle) == sizeof(NamedHandle) && sizeof(SkinEffect) == sizeof(EffectReference)
                  && sizeof(SkinText) == sizeof(wchar_t*),
              "fields keep the reader's layouts");

// The field of a record: the byte offset of a member of a standard-layout value block.
#define SKIN_FIELD(Block, member) static_cast<LONG>(offsetof(Block, member))

// The number of records of a table.
#define SKIN_RECORD_COUNT(records) static_cast<LONG>(sizeof(records) / sizeof(records[0]))
