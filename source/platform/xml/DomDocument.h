#pragma once
// The DOM document object. It is itself the document node of its current tree; each
// load replaces the tree, while nodes taken earlier keep the tree they came from.
#include "platform/xml/DomNode.h"
#include "platform/xml/XmlInput.h"
#include "platform/xml/XmlParseError.h"

#include <memory>

class DomDocument final : public DomNodeBase<IXMLDOMDocument2> {
public:
    DomDocument();

    HRESULT get_documentElement(IXMLDOMElement** element) override;
    HRESULT ScriptDocumentElement(IDispatch** element) override
    {
        IXMLDOMElement* found = nullptr;
        const HRESULT hr = get_documentElement(&found);
        return ScriptFaceOf(hr, found, element);
    }
    HRESULT get_parseError(IXMLDOMParseError** error) override;
    HRESULT load(VARIANT source, VARIANT_BOOL* success) override;
    HRESULT loadXML(const OLECHAR* text, VARIANT_BOOL* success) override;
    HRESULT put_async(VARIANT_BOOL async) override;
    HRESULT get_preserveWhiteSpace(VARIANT_BOOL* preserve) override;
    HRESULT put_preserveWhiteSpace(VARIANT_BOOL preserve) override;
    HRESULT setProperty(const OLECHAR* name, VARIANT value) override;

protected:
    const DomNodeRef& CurrentRef() const override { return ref_; }

private:
    HRESULT Load(XmlInput input, VARIANT_BOOL* success);
    void ReplaceTree(xmlDocPtr document);

    DomNodeRef ref_;
    std::shared_ptr<DomSelectionNamespaces> namespaces_;
    XmlParseError error_;
    bool preserveWhiteSpace_ = false;
    std::size_t sizeCap_;
};
