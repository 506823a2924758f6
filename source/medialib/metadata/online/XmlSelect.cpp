/*
 * Runs XPath queries against a node and passes the results on as text, either one value or names
 * gathered from many nodes. Both ways accept a null node and treat it as nothing found.
 */
#include "medialib/metadata/online/XmlSelect.h"

#include "medialib/metadata/TagText.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

bool XmlSelectText(IXMLDOMNode* node, const wchar_t* xpath, std::wstring& text)
{
    ComPtr<IXMLDOMNode> selected;
    if (!node || node->selectSingleNode(xpath, &selected) != S_OK || !selected)
        return false;
    Variant value;
    if (FAILED(selected->get_nodeTypedValue(&value)) || FAILED(value.ChangeType(VT_BSTR)))
        return false;
    // A view into value's string, so it is copied to text before value goes away.
    const std::wstring_view found = BstrView(value.bstrVal);
    if (found.empty())
        return false;
    text = found;
    return true;
}

void XmlCollectNameList(IXMLDOMNode* node, const wchar_t* xpath, std::vector<std::wstring>& list)
{
    ComPtr<IXMLDOMNodeList> nodes;
    if (!node || node->selectNodes(xpath, &nodes) != S_OK || !nodes)
        return;
    ComPtr<IXMLDOMNode> item;
    while (nodes->nextNode(&item) == S_OK && item) {
        Bstr text;
        // A node whose text cannot be read is skipped and the rest are still collected.
        if (SUCCEEDED(item->get_text(&text)))
            SplitNameList(text.view(), list);
    }
}
