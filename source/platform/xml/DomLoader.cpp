/*
 * Parses an input with libxml2's tree-building handlers and checks the result before anyone sees
 * it. Errors from the callbacks, the parse run and the entity check all gather in one LoadState,
 * and a tree is returned when none was recorded. The entity check must precede the blank text pass
 * and any reading of text, since reading is what expands references.
 */
#include "platform/xml/DomLoader.h"

#include "platform/xml/XmlErrors.h"
#include "platform/xml/XmlPushParse.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>

#include <cstring>
#include <limits>
#include <unordered_map>

namespace {
// Doubles as the mark for too much: sums stop here, and it exceeds any smaller size cap.
constexpr std::size_t Unbounded = std::numeric_limits<std::size_t>::max();
// Deeper nesting than libxml2 itself allows counts as too much.
constexpr int MaxEntityNesting = 40;

// OnTreeError casts the context's _private to this type, so the pointer given to XmlPushParse must
// be to a LoadState.
struct LoadState {
    XmlParseError error;
};

void OnTreeError(void* userData, xmlErrorPtr error)
{
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    auto* state = context ? static_cast<LoadState*>(context->_private) : nullptr;
    // Warnings and recoverable errors are passed over, so they do not fail the load.
    if (state && error && error->level == XML_ERR_FATAL)
        state->error.Set(XML_E_MALFORMED, *error);
}

// Gives the parser no input for an external identifier, so this handler opens no file or address.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*)
{
    return nullptr;
}

std::size_t SaturatingAdd(std::size_t a, std::size_t b)
{
    // Compares before adding, since the sum itself would wrap. In a byte, with 255 as the limit,
    // 200 + 100 tests 200 > 155 and gives 255.
    return a > Unbounded - b ? Unbounded : a + b;
}

// How much text the document's entity references stand for: libxml2 keeps references
// in the tree and expands them whenever text is read, so a few kilobytes of references
// to a large entity would become gigabytes. Entities are measured once each.
class EntityExpansion {
public:
    explicit EntityExpansion(xmlDocPtr document) : document_(document) {}

    // Walks a node and its following siblings. The nesting counts entities, not elements: at 0 the
    // text is the document's own and is not counted, above 0 it is text a reference stands for.
    std::size_t Measure(xmlNodePtr node, int nesting)
    {
        std::size_t total = 0;
        // Stops at Unbounded, as nothing further can change the answer.
        for (xmlNodePtr child = node; child && total != Unbounded; child = child->next) {
            switch (child->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (nesting > 0 && child->content)
                    total = SaturatingAdd(total, std::strlen(reinterpret_cast<const char*>(child->content)));
                break;
            case XML_ENTITY_REF_NODE:
                // If a holds 10 bytes and b refers to a three times, b measures 30, and each
                // reference to b in the document adds 30 without walking it again.
                total = SaturatingAdd(total, EntitySize(xmlGetDocEntity(document_, child->name), nesting + 1));
                break;
            case XML_ELEMENT_NODE:
                // Attribute values can hold references too, in the attribute's own child list.
                for (xmlAttrPtr attribute = child->properties; attribute; attribute = attribute->next)
                    total = SaturatingAdd(total, Measure(attribute->children, nesting));
                total = SaturatingAdd(total, Measure(child->children, nesting));
                break;
            default:
                break;
            }
        }
        return total;
    }

private:
    std::size_t EntitySize(xmlEntityPtr entity, int nesting)
    {
        // An undeclared entity, or a predefined one such as the ampersand, adds nothing.
        if (!entity || entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
            return 0;
        // Also what ends an entity that refers to itself: its size is stored after measuring, so
        // the lookup below cannot find it while it is still being measured.
        if (nesting > MaxEntityNesting)
            return Unbounded;
        auto known = sizes_.find(entity);
        if (known != sizes_.end())
            return known->second;
        std::size_t size = Measure(entity->children, nesting);
        sizes_.emplace(entity, size);
        return size;
    }

    xmlDocPtr document_;
    std::unordered_map<xmlEntityPtr, std::size_t> sizes_;
};

// Spares the walk for a document that declares no entities, where the total would be 0.
bool HasEntityDeclarations(xmlDocPtr document)
{
    return (document->intSubset && document->intSubset->entities)
        || (document->extSubset && document->extSubset->entities);
}

bool IsBlank(const xmlChar* text)
{
    if (!text)
        return true;
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
            return false;
    return true;
}

// Drops text nodes of only blanks, tabs, carriage returns and line feeds, except where
// xml:space="preserve" is in scope. libxml2's own NOBLANKS keeps some of them.
void DropBlankText(xmlNodePtr parent, bool preserve)
{
    xmlNodePtr child = parent->children;
    while (child) {
        // Taken first, because the child may be freed below.
        xmlNodePtr next = child->next;
        // Blank CDATA sections have another node type and stay.
        if (child->type == XML_TEXT_NODE && !preserve && IsBlank(child->content)) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            bool childPreserve = preserve;
            // Returns a copy that must be freed. A value other than preserve or default leaves the
            // parent's setting in force.
            if (xmlChar* space = xmlGetNsProp(child, reinterpret_cast<const xmlChar*>("space"), XML_XML_NAMESPACE)) {
                if (xmlStrEqual(space, reinterpret_cast<const xmlChar*>("preserve")))
                    childPreserve = true;
                else if (xmlStrEqual(space, reinterpret_cast<const xmlChar*>("default")))
                    childPreserve = false;
                xmlFree(space);
            }
            DropBlankText(child, childPreserve);
        }
        child = next;
    }
}
}

xmlDocPtr LoadDomDocument(XmlInput& input, const DomLoadOptions& options, XmlParseError& error)
{
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    // The replacements come after xmlSAXVersion, which fills in the default handlers and would
    // overwrite them.
    sax.serror = OnTreeError;
    sax.resolveEntity = RefuseEntity;
    // Without this handler the parser does not load an external DTD subset.
    sax.externalSubset = nullptr;

    LoadState state;
    XmlPushParse parse(sax, &state, options.sizeCap);
    HRESULT hr = parse.Run(input);
    if (FAILED(hr))
        state.error.Set(hr, DescribeXmlFailure(hr));
    else if (!parse.Context()->wellFormed)
        state.error.Set(XML_E_MALFORMED, DescribeXmlFailure(XML_E_MALFORMED));
    // From here the tree belongs to this function, which frees it on an error or hands it to the
    // caller.
    xmlDocPtr document = parse.TakeDocument();
    if (!state.error.IsSet() && !document)
        state.error.Set(XML_E_MALFORMED, DescribeXmlFailure(XML_E_MALFORMED));
    // The first test guarantees a document for the other two. An expansion of exactly the cap
    // still passes.
    if (!state.error.IsSet() && HasEntityDeclarations(document)
        && EntityExpansion(document).Measure(document->children, 0) > options.sizeCap)
        state.error.Set(XML_E_MALFORMED, L"Entity references expand beyond the size limit");
    if (state.error.IsSet()) {
        if (document)
            xmlFreeDoc(document);
        error = std::move(state.error);
        return nullptr;
    }
    if (!options.preserveWhiteSpace)
        DropBlankText(reinterpret_cast<xmlNodePtr>(document), false);
    return document;
}
