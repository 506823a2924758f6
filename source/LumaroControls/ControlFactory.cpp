/*
 * Maps a type name from page markup to a new control object. CreateControlByName passes the static
 * table to CreateControlFromTable, which checks the namespace, finds the row and runs its creator.
 * Each creator is an instance of CreateOf for one class, so adding a control takes an include and
 * a row here.
 */
#include "LumaroControls/ControlFactory.h"

#include "LumaroControls/Button.h"
#include "LumaroControls/Image.h"
#include "LumaroControls/ImageBox.h"
#include "LumaroControls/Keyboard.h"
#include "LumaroControls/List.h"
#include "LumaroControls/Progress.h"
#include "LumaroControls/Rating.h"
#include "LumaroControls/Scale.h"
#include "LumaroControls/Slider.h"
#include "LumaroControls/StateButton.h"
#include "LumaroControls/VSlider.h"
#include "LumaroControls/edit/Editbox.h"
#include "LumaroControls/grid/Selector.h"
#include "LumaroControls/grid/Thumbnail.h"
#include "LumaroControls/menu/Menu.h"
#include "LumaroControls/text/Text.h"
#include "idl/Extensions.h"

#include <cwchar>

namespace {

template <class T>
HRESULT CreateOf(IControlElement** out)
{
    // The ComPtr drops its own reference on return, so after a successful QueryInterface the
    // caller's reference keeps the control alive; after a failed one the new object is destroyed.
    ComPtr<T> control = MakeComObject<T>();
    if (!control)
        return E_OUTOFMEMORY;
    return control->QueryInterface(IControlElement::Iid, reinterpret_cast<void**>(out));
}

const ControlFactoryEntry kControlFactory[] = {
    {L"button", CreateOf<Button>},       {L"sbutton", CreateOf<StateButton>}, {L"rating", CreateOf<Rating>},
    {L"vslider", CreateOf<VSlider>},     {L"slider", CreateOf<Slider>},       {L"scale", CreateOf<Scale>},
    {L"progress", CreateOf<Progress>},   {L"text", CreateOf<Text>},           {L"image", CreateOf<Image>},
    {L"imagerect", CreateOf<ImageRect>}, {L"keyboard", CreateOf<Keyboard>},   {L"editbox", CreateOf<Editbox>},
    {L"menu", CreateOf<Menu>},           {L"list", CreateOf<List>},           {L"thumbnail", CreateOf<Thumbnail>},
    {L"selector", CreateOf<Selector>},   {L"imagetext", CreateOf<ImageText>},
};

} // namespace

std::span<const ControlFactoryEntry> ControlFactory()
{
    return kControlFactory;
}

HRESULT CreateControlFromTable(std::span<const ControlFactoryEntry> table, const wchar_t* typeName,
                               const wchar_t* nameSpace, IControlElement** out)
{
    // Null is tested before wcscmp, which may not be given a null pointer. A null BSTR from
    // ControlExtension::CreateControl therefore ends here as E_FAIL.
    if (!nameSpace || std::wcscmp(nameSpace, kControlsNamespace) != 0 || !typeName)
        return E_FAIL;
    for (const ControlFactoryEntry& entry : table) {
        // The comparison is by case, so "Button" does not find "button". With duplicate names the
        // earlier row would win.
        if (std::wcscmp(entry.typeName, typeName) != 0)
            continue;
        const HRESULT hr = entry.create(out);
        // Other success codes are flattened: a creator returning S_FALSE is reported as S_OK.
        return FAILED(hr) ? hr : S_OK;
    }
    return E_FAIL;
}

HRESULT CreateControlByName(const wchar_t* typeName, const wchar_t* nameSpace, IControlElement** out)
{
    return CreateControlFromTable(kControlFactory, typeName, nameSpace, out);
}
