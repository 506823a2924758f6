/*
 * Serves a vector of nodes, fixed at construction, by index or through a cursor, to COM callers
 * and to scripts. The script methods call their COM counterparts and pass the result and the new
 * reference to ScriptFaceOf, which trades it for an IDispatch. nextNode and reset share the cursor
 * next_, while get_item leaves it alone.
 */
#pragma once
// A fixed list of nodes, as IXMLDOMNodeList (child nodes, selections) or as
// IXMLDOMNamedNodeMap (attributes), with its script face.
#include "platform/com/ComObject.h"
#include "platform/xml/DomNode.h"

#include <utility>
#include <vector>

template <class Interface>
class DomNodeCollection final
        : public ComObject<Interface, DispatchImpl<IDomNodeListScript, DomNodeListScriptDispatch>> {
public:
    explicit DomNodeCollection(std::vector<DomNodeRef> nodes) : nodes_(std::move(nodes)) {}

    HRESULT get_item(LONG index, IXMLDOMNode** node) override
    {
        if (!node)
            return E_POINTER;
        *node = nullptr;
        // With three nodes, indexes 0 to 2 give a node; -1 and 3 give S_FALSE with a null node,
        // which is not a failure.
        if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size())
            return S_FALSE;
        return WrapDomNode(nodes_[static_cast<std::size_t>(index)], node);
    }

    HRESULT get_length(LONG* length) override
    {
        if (!length)
            return E_POINTER;
        *length = static_cast<LONG>(nodes_.size());
        return S_OK;
    }

    HRESULT nextNode(IXMLDOMNode** node) override
    {
        if (!node)
            return E_POINTER;
        *node = nullptr;
        if (next_ >= nodes_.size())
            return S_FALSE;
        // The cursor moves on even if wrapping fails, so the next call tries the following node.
        return WrapDomNode(nodes_[next_++], node);
    }

    HRESULT reset() override
    {
        next_ = 0;
        return S_OK;
    }

    HRESULT ScriptItem(LONG index, IDispatch** node) override
    {
        IXMLDOMNode* found = nullptr;
        const HRESULT hr = get_item(index, &found);
        return ScriptFaceOf(hr, found, node);
    }
    HRESULT ScriptNextNode(IDispatch** node) override
    {
        IXMLDOMNode* found = nullptr;
        const HRESULT hr = nextNode(&found);
        return ScriptFaceOf(hr, found, node);
    }

private:
    std::vector<DomNodeRef> nodes_;
    // Index of the node nextNode gives next; equal to the size once the list is used up.
    std::size_t next_ = 0;
};

using DomNodeList = DomNodeCollection<IXMLDOMNodeList>;
using DomAttributeMap = DomNodeCollection<IXMLDOMNamedNodeMap>;
