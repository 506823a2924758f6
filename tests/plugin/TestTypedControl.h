#pragma once
// The test plug-in's element with one attribute of every type code ("typed"): its values
// live in one record the site loads and resolves, and it listens to the page event its
// event attribute names.
#include "idl/SkinAttributes.h"
#include "idl/UpdateListener.h"
#include "plugin/TestPlugin.h"
#include "uibase/ControlElementObject.h"

#include <string>

// One field per type code, in code order; the attribute of each is named after its field.
struct TypedTestValues {
    LONG integer = 0;
    LONG position[2] = {};
    LONG vector[3] = {};
    float number = 0;
    float triple[3] = {};
    BYTE boolean = 0;
    SkinMargin margin = {};
    wchar_t* text = nullptr;
    wchar_t* imageSource = nullptr;
    wchar_t* soundFile = nullptr;
    NamedHandle icon = {};
    NamedHandle font = {};
    NamedHandle image = {};
    NamedHandle sound = {};
    EffectReference effect = {};
    wchar_t* event = nullptr;
    LONG alignment = 0;
    LONG referencePosition = 0;
    SkinFontStyle fontStyle;
    LONG trimming = 0;
    LONG resize = 0;
    BYTE direction = 0;
};

class TypedTestControl
        : public ControlElementObject<ILumaroControl, LumaroControlDispatch, ITestControlRecord, IUpdateListener> {
public:
    TypedTestControl();
    ~TypedTestControl() override;

    HRESULT GetTypeName(BSTR* typeName) override;
    // Loads into the value record rather than the object.
    HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB) override;

    // ITestControlRecord: "OnUpdate" once per update and "OnLanguageChanged" once per
    // language change; the value record and the table.
    HRESULT GetCalls(BSTR* calls) override;
    HRESULT GetPropertyArguments(void** object, LONG* tableCount, const ChildPropertyTable** tables) override;

    HRESULT OnUpdate() override;
    HRESULT OnLanguageChanged() override;

private:
    TypedTestValues values_;
    std::wstring calls_;
};
