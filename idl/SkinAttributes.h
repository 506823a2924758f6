#pragma once
// Skin attribute tables: how an object that a skin configures (a theme definition, a
// control and its sub-items, a layout group, an effect) describes its attributes, and
// the records the values land in. The host reads an element's attributes through these
// tables for itself and for the plug-ins, so the layouts below are shared by both sides.
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"

#include <string>

struct IStream;
struct IEffect;
struct IXMLDOMElement;

// The type of one attribute: its text grammar and the field it fills.
enum PropertyType : LONG {
    ptInteger = 0, // LONG
    ptPosition = 1, // two LONGs
    ptVector = 2, // three LONGs
    ptFloat = 3, // float
    ptFloatTriple = 4, // three floats
    ptBoolean = 5, // one byte, 1 or 0
    ptMargin = 6, // SkinMargin
    ptString = 7, // task-memory string
    ptImageSource = 8, // task-memory string: the resolved image path
    ptSoundFile = 9, // task-memory string: the resolved sound path
    ptIcon = 10, // NamedHandle: the resolved image path
    ptFont = 11, // NamedHandle: the font name
    ptImage = 12, // NamedHandle: an image definition name or a resolved path
    ptSound = 13, // NamedHandle: a theme sound name or a sound path
    ptEffect = 14, // EffectReference: the effect text
    ptEvent = 15, // task-memory string: script text or handler name
    ptAlignment = 16, // LONG 0 near, 1 far, 2 center
    ptReferencePosition = 17, // LONG 0 to 8
    ptFontStyle = 18, // SkinFontStyle
    ptTrimming = 19, // LONG 0 none, 1 ellipsis, 2 fade
    ptResize = 20, // LONG 0 none, 1 ver, 2 hor, 3 both
    ptDirection = 21, // one byte, 1 when vertical
};

inline constexpr LONG kLastPropertyType = ptDirection;

// Turns skin resource names into paths: one per skin folder or remote skin URL.
struct ResourceResolver : IUnknown {
    static constexpr GUID Iid = MakeGuid("9BC8C989-5DAE-4397-B955-0C93EDED9962");

    // A new task-memory path of the named image, or null when the resolver does not
    // know it.
    virtual wchar_t* Resolve(const wchar_t* name) = 0;
    // The base folder or URL, ending with its separator.
    virtual const wchar_t* GetBase() = 0;
    virtual LONG GetBaseLength() = 0;
    // A resource of the resolver's image library as a read-only stream.
    virtual HRESULT OpenResource(const wchar_t* name, LONG resourceType, IStream** stream) = 0;
};

// One attribute: its name (null for the element's own text), type and the byte offset of
// the field that receives the value. Tables are static arrays, never changed.
struct PropertyTable {
    const wchar_t* name;
    LONG type;
    LONG offset;

    // Reads the entry's records from the element's attributes into target (defined by
    // the host; plug-ins reach it through their control site).
    static HRESULT LoadFromXml(const struct ChildPropertyTable* entry, IXMLDOMElement* element,
                               ResourceResolver* resolverA, ResourceResolver* resolverB, void* target);
};

// One element of a description: the child element's name (null for the element
// itself), its records and whether every such child is a sub-item of its own.
struct ChildPropertyTable {
    const wchar_t* childName;
    const PropertyTable* records;
    LONG recordCount;
    LONG repeated;
};

// Bits of SkinMargin::relativeSides: a set bit measures that side from the opposite edge.
inline constexpr LONG kMarginLeftRelative = 1;
inline constexpr LONG kMarginRightRelative = 2;
inline constexpr LONG kMarginTopRelative = 4;
inline constexpr LONG kMarginBottomRelative = 8;

struct SkinMargin {
    LONG left;
    LONG right;
    LONG top;
    LONG bottom;
    LONG relativeSides;
};

// A theme font's style. Colours hold red in the lowest byte, then green, blue and alpha.
struct SkinFontStyle {
    std::wstring faceName;
    LONG width = 0;
    LONG size = 0;
    DWORD colour = 0;
    DWORD secondColour = 0;
    LONG weight = 0;
    BYTE italic = 0;
    LONG decoration = 0; // 0 none, 1 strike-out, 2 underline
    LONG outline = 0; // 0 none, 1 outline, 2 shadow
};

// A name read from the skin and what its owner resolves it to later.
struct NamedHandle {
    wchar_t* name;
    void* handle;
};

// An effect text read from the skin, the effect made from it and its state.
struct EffectReference {
    wchar_t* effectText;
    IEffect* effect;
    WORD state;
};
