/*
 * Checks how RootFolders::Add changes an XML list of folders, using real files in a temporary
 * folder. Each test prepares a file, calls Add, then reads the result back, either through
 * Elements, which parses the file and flattens it to comparable lines, or as raw text where the
 * exact bytes matter. The cases cover appending, starting over and failing to save.
 */
#include <gtest/gtest.h>

#include "Lumaro/shell/RootFolders.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/text/Utf.h"
#include "platform/xml/XmlDom.h"
#include "support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each element of the document as "name attribute=value ...", in document order.
std::vector<std::string> Elements(const std::string& path)
{
    ComPtr<IXMLDOMDocument2> document;
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_EQ(CreateDomDocument(document.GetAddressOf()), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(document->load(Variant(Utf8ToWide(path)), &loaded), S_OK);
    ComPtr<IXMLDOMNodeList> nodes;
    std::vector<std::string> elements;
    // An empty result still fails the callers, which all expect at least a roots line.
    if (document->selectNodes(L"//*", nodes.GetAddressOf()) != S_OK)
        return elements;
    // The previous node's reference is released before the next pointer is stored; nextNode stops
    // answering S_OK after the last node.
    for (ComPtr<IXMLDOMNode> node; nodes->nextNode(node.ReleaseAndGetAddressOf()) == S_OK;) {
        Bstr name;
        node->get_nodeName(&name);
        std::string line = WideToUtf8(std::wstring(name.view()));
        ComPtr<IXMLDOMNamedNodeMap> attributes;
        node->get_attributes(attributes.GetAddressOf());
        for (ComPtr<IXMLDOMNode> attribute; attributes->nextNode(attribute.ReleaseAndGetAddressOf()) == S_OK;) {
            Bstr attributeName;
            Bstr value;
            attribute->get_nodeName(&attributeName);
            attribute->get_text(&value);
            // Values arrive unescaped, and an empty one leaves a bare "device=".
            line += " " + WideToUtf8(std::wstring(attributeName.view())) + "=" + WideToUtf8(std::wstring(value.view()));
        }
        elements.push_back(line);
    }
    return elements;
}

class RootFoldersTest : public testing::Test {
protected:
    std::string FilePath() const { return folder_.File("fileRoots.xml"); }

    test_support::TemporaryFolder folder_;
};

TEST_F(RootFoldersTest, AFolderIsAppendedToWhatTheFileHolds)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before Add
    // reads it.
    std::ofstream(FilePath()) << R"(<roots version="2"><root name="Old" device="" id="/old" path="/old"/>)"
                              << R"(<note>kept &amp; escaped</note></roots>)";
    // The trailing slash stays in id and path but not in the name; the ampersand and quotes must
    // survive escaping.
    ASSERT_EQ(RootFolders::Add(Utf8ToWide(FilePath()), L"/media/R&B \"live\"/"), S_OK);
    const std::vector<std::string> expected = {
        "roots version=2",
        "root name=Old device= id=/old path=/old",
        "note",
        "root name=R&B \"live\" device= id=/media/R&B \"live\"/ path=/media/R&B \"live\"/",
    };
    EXPECT_EQ(Elements(FilePath()), expected);
    // Elements ignores text content, so only the raw file shows that the note is still escaped.
    EXPECT_NE(test_support::ReadText(FilePath()).find("<note>kept &amp; escaped</note>"), std::string::npos);
}

TEST_F(RootFoldersTest, AMissingOrMalformedFileStartsEmpty)
{
    for (const char* content : {"", "<roots><root", "not xml"}) {
        SCOPED_TRACE(content);
        // Later rounds overwrite the file that the round before produced.
        if (*content != '\0')
            std::ofstream(FilePath()) << content;
        else
            std::filesystem::remove(FilePath());
        ASSERT_EQ(RootFolders::Add(Utf8ToWide(FilePath()), L"/media/Music"), S_OK);
        EXPECT_EQ(Elements(FilePath()),
                  (std::vector<std::string>{"roots", "root name=Music device= id=/media/Music path=/media/Music"}));
    }
}

TEST_F(RootFoldersTest, AFailedSaveLeavesTheFileUnchanged)
{
    const std::string original = R"(<roots><root name="Old" device="" id="/old" path="/old"/></roots>)";
    std::ofstream(FilePath()) << original;
    // The new file cannot be written where it would go.
    std::filesystem::create_directories(FilePath() + ".new");
    EXPECT_TRUE(FAILED(RootFolders::Add(Utf8ToWide(FilePath()), L"/media/Music")));
    EXPECT_EQ(test_support::ReadText(FilePath()), original);
    // Add must also not create the missing parent folder.
    EXPECT_TRUE(FAILED(RootFolders::Add(Utf8ToWide(folder_.File("missing/fileRoots.xml")), L"/media/Music")));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("missing")));
}

}
