#pragma once
// The test plug-in's extension objects: the control extension that makes its elements by
// name in the test namespace, and a data provider with one named object and a type
// library. Built a second time with LUMARO_TEST_PLUGIN_SECOND, the module serves only
// "plain", so that two modules serve one element name.
#include "idl/Extensions.h"
#include "platform/com/ComObject.h"

inline constexpr wchar_t kTestControlsNamespace[] = L"urn:lumaro-test:controls";
inline constexpr wchar_t kTestNamedObject[] = L"testdata";
inline constexpr GUID kTestTypeLibrary = MakeGuid("3F0C1E55-7A4B-4C1D-9E2F-6B8A5D4C3B21");
inline constexpr LONG kTestTypeLibraryMajor = 2;
inline constexpr LONG kTestTypeLibraryMinor = 1;

class TestControlExtension final : public ComObject<IControlExtension> {
public:
    HRESULT CreateControl(BSTR elementName, BSTR nameSpace, IControlElement** control) override;
    HRESULT GetTypeLibInfo(GUID* library, LONG* major, LONG* minor) override;
};

class TestDataProvider final : public ComObject<IDataProviderExtension> {
public:
    HRESULT GetNamedObject(BSTR* name, IUnknown** object) override;
    HRESULT GetTypeLibInfo(GUID* library, LONG* major, LONG* minor) override;
};
