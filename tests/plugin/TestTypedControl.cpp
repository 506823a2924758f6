/*
 * Gives a test element whose attributes are described by one table and stored in the single record
 * values_. LoadProperties directs loading into that record, and GetPropertyArguments shows the
 * tests the same record and table. The update and language callbacks append lines to calls_, which
 * GetCalls copies out. The destructor releases the strings and the effect reference held in the
 * record.
 */
#include "plugin/TestTypedControl.h"

#include "idl/Effect.h"
#include "platform/com/TaskMem.h"

#include <cstddef>

namespace {

#define FIELD(member) static_cast<LONG>(offsetof(TypedTestValues, member))

// Each entry ties an attribute name and type code to a field's offset in TypedTestValues. The type
// code must fit the field, because values are stored by offset without help from the compiler.
const PropertyTable kTypedRecords[] = {
    {L"integer", ptInteger, FIELD(integer)},
    {L"position", ptPosition, FIELD(position)},
    {L"vector", ptVector, FIELD(vector)},
    {L"number", ptFloat, FIELD(number)},
    {L"triple", ptFloatTriple, FIELD(triple)},
    {L"boolean", ptBoolean, FIELD(boolean)},
    {L"margin", ptMargin, FIELD(margin)},
    {L"text", ptString, FIELD(text)},
    {L"image-source", ptImageSource, FIELD(imageSource)},
    {L"sound-file", ptSoundFile, FIELD(soundFile)},
    {L"icon", ptIcon, FIELD(icon)},
    {L"font", ptFont, FIELD(font)},
    {L"image", ptImage, FIELD(image)},
    {L"sound", ptSound, FIELD(sound)},
    {L"effect", ptEffect, FIELD(effect)},
    {L"event", ptEvent, FIELD(event)},
    {L"alignment", ptAlignment, FIELD(alignment)},
    {L"refpos", ptReferencePosition, FIELD(referencePosition)},
    {L"font-style", ptFontStyle, FIELD(fontStyle)},
    {L"trimming", ptTrimming, FIELD(trimming)},
    {L"resize", ptResize, FIELD(resize)},
    {L"dir", ptDirection, FIELD(direction)},
};

#undef FIELD

// The count is taken from the array, so a new record needs no second change here.
const ChildPropertyTable kTypedTable[] = {{nullptr, kTypedRecords, static_cast<LONG>(std::size(kTypedRecords)), 0}};

} // namespace

TypedTestControl::TypedTestControl() : ControlElementObject(kTypedTable, 1)
{}

// The strings are freed as task memory, so whatever fills the record must allocate them that way;
// those left null are ignored. The effect is a counted reference and needs Release instead.
TypedTestControl::~TypedTestControl()
{
    for (wchar_t* text : {values_.text, values_.imageSource, values_.soundFile, values_.icon.name, values_.font.name,
                          values_.image.name, values_.sound.name, values_.effect.effectText, values_.event})
        CoTaskMemFree(text);
    if (values_.effect.effect)
        values_.effect.effect->Release();
}

HRESULT TypedTestControl::GetTypeName(BSTR* typeName)
{
    if (!typeName)
        return E_POINTER;
    *typeName = SysAllocString(L"typed");
    return *typeName ? S_OK : E_OUTOFMEMORY;
}

// The table's offsets count from the start of the record, so &values_ is passed as the place to
// store values; with the object's own address they would land on unrelated members.
HRESULT TypedTestControl::LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA,
                                         ResourceResolver* resolverB)
{
    return ControlElement::LoadProperties(element, resolverA, resolverB, Self(), &values_);
}

HRESULT TypedTestControl::GetCalls(BSTR* calls)
{
    if (!calls)
        return E_POINTER;
    *calls = SysAllocString(calls_.c_str());
    return *calls ? S_OK : E_OUTOFMEMORY;
}

// Returns the record's address and not the element's, matching what LoadProperties passes on. The
// record belongs to the element, so the pointer is valid only while the element lives.
HRESULT TypedTestControl::GetPropertyArguments(void** object, LONG* tableCount, const ChildPropertyTable** tables)
{
    if (!object || !tableCount || !tables)
        return E_POINTER;
    *object = &values_;
    *tableCount = 1;
    *tables = kTypedTable;
    return S_OK;
}

HRESULT TypedTestControl::OnUpdate()
{
    calls_ += L"OnUpdate\n";
    return S_OK;
}

HRESULT TypedTestControl::OnLanguageChanged()
{
    calls_ += L"OnLanguageChanged\n";
    return S_OK;
}
