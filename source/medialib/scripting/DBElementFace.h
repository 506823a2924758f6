/*
 * Forwards the shared element calls of a scripting interface to the core that the derived wrapper
 * returns from Core(). Arguments and results pass through unchanged, so null checks and index
 * checks are left to the core.
 */
#pragma once
// The element members of ILumaroDBElement and ILumaroDBObject over a DBElementCore:
// both wrappers answer them the same way, an object on its own element.
#include "medialib/scripting/DBElementCore.h"
#include "platform/com/DispatchTable.h"

// Interface and Table go on to DispatchImpl, so one set of forwarders serves interfaces with
// different dispatch tables.
template <class Interface, const auto& Table>
class DBElementFace : public DispatchImpl<Interface, Table> {
public:
    HRESULT get_name(BSTR* pbstr) override { return Core().GetName(pbstr); }
    HRESULT put_name(BSTR bstr) override { return Core().PutName(bstr); }
    HRESULT get_uri(BSTR* pbstr) override { return Core().GetUri(pbstr); }
    HRESULT put_uri(BSTR bstr) override { return Core().PutUri(bstr); }
    HRESULT get_text(BSTR* pbstr) override { return Core().GetText(pbstr); }
    HRESULT put_text(BSTR bstr) override { return Core().PutText(bstr); }
    HRESULT get_SourceType(LONG* pst) override { return Core().GetSourceType(pst); }
    HRESULT put_SourceType(LONG st) override { return Core().PutSourceType(st); }
    HRESULT AddAttribute(IDispatch* pattrib) override { return Core().AddAttribute(pattrib); }
    HRESULT InsertAttributeAt(IDispatch* pattrib, LONG i) override { return Core().InsertAttributeAt(pattrib, i); }
    HRESULT RemoveAttributeAt(LONG Item) override { return Core().RemoveAttributeAt(Item); }
    HRESULT GetAttributeCount(LONG* pc) override { return Core().GetAttributeCount(pc); }
    HRESULT GetAttribute(LONG Item, IDispatch** ppattrib) override { return Core().GetAttribute(Item, ppattrib); }

protected:
    // Must return the same long-lived core at each call: it holds the attribute tracking, and
    // attribute wrappers keep a pointer to it as their owner.
    virtual DBElementCore& Core() = 0;
};
