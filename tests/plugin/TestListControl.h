#pragma once
// The test plug-in's element with repeated children ("list" with "item" children): its
// items are found, added, moved and removed by id, and handed out as one array of
// records laid out as the "item" table describes them.
#include "idl/ControlChildren.h"
#include "plugin/TestPlugin.h"
#include "uibase/ControlElementObject.h"

#include <vector>

// One item: its id and the attributes "label" (string) and "width" (integer).
struct TestListItem {
    wchar_t* id;
    wchar_t* label;
    LONG width;
};

class ListTestControl : public ControlElementObject<ILumaroControl, LumaroControlDispatch, IControlChildren> {
public:
    ListTestControl();
    ~ListTestControl() override;

    HRESULT GetTypeName(BSTR* typeName) override;

    // IControlChildren, for "item" children only; adding fails for the id "broken".
    HRESULT AddChild(BSTR childName, BSTR id, void** item) override;
    HRESULT FindChild(BSTR childName, BSTR id, void** item) override;
    HRESULT RemoveChild(BSTR childName, BSTR id) override;
    HRESULT MoveChild(BSTR childName, BSTR id, BSTR otherId, BOOL before) override;
    HRESULT GetChildArray(BSTR childName, LONG* count, void** first, LONG* itemSize) override;

private:
    std::vector<TestListItem>::iterator Find(BSTR id);

    std::vector<TestListItem> items_;
};
