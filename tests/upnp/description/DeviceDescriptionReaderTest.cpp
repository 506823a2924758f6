/*
 * Feeds small hand-built documents to ParseDeviceDescription and ParseServiceDescription and
 * checks the records that come back. Service and Description assemble the device documents, and
 * Read parses them as if fetched from one fixed location. The lists in the records run against
 * document order, so the indexes in the checks count from the end of the source text. Unusable
 * input is expected to give no record or a false result.
 */
#include "upnp/description/DeviceDescriptionReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// The control point's reading of a server's descriptions into plain records.
namespace {

// The address the description is taken to come from. Without a URLBase, relative URLs resolve
// against its host and port, and desc.xml is dropped.
constexpr const char* Location = "http://10.0.0.2:5000/desc.xml";

// Only the type and control URL vary. The description URL is always relative and the event URL
// always starts with a slash, so one service covers both forms.
std::string Service(const std::string& type, const std::string& control)
{
    return "<service><serviceType>" + type + "</serviceType><SCPDURL>scpd.xml</SCPDURL><controlURL>" + control
        + "</controlURL><eventSubURL>/evt</eventSubURL></service>";
}

// The first argument lands beside the device element, where a URLBase belongs, and the second
// inside it.
std::string Description(const std::string& top, const std::string& device)
{
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + top + "<device>" + device
        + "</device></root>";
}

std::optional<DescribedDevice> Read(const std::string& body)
{
    return ParseDeviceDescription(body, Location);
}

TEST(DeviceDescriptionReaderTest, ServiceUrlsResolveAgainstTheBase)
{
    const std::string services = "<serviceList>" + Service("urn:x:service:A:1", "ctl")
        + Service("urn:x:service:B:1", "/ctl") + Service("urn:x:service:C:1", "http://10.0.0.3:1/c") + "</serviceList>";
    // The base with and without a closing slash must give the same results, with exactly one slash
    // at the joint.
    for (const char* urlBase :
         {"<URLBase>http://10.0.0.2:7000/base</URLBase>", "<URLBase>http://10.0.0.2:7000/base/</URLBase>"}) {
        SCOPED_TRACE(urlBase);
        auto root = Read(Description(urlBase, "<UDN>uuid:root</UDN>" + services));
        ASSERT_TRUE(root);
        ASSERT_EQ(root->services.size(), 3u);
        // Reverse document order.
        EXPECT_EQ(root->services[0].controlUrl, "http://10.0.0.3:1/c");
        // A leading slash does not go back to the host's root here: "/ctl" on a base ending in
        // "/base" gives "/base/ctl", the same as "ctl" does.
        EXPECT_EQ(root->services[1].controlUrl, "http://10.0.0.2:7000/base/ctl");
        EXPECT_EQ(root->services[2].controlUrl, "http://10.0.0.2:7000/base/ctl");
        EXPECT_EQ(root->services[2].scpdUrl, "http://10.0.0.2:7000/base/scpd.xml");
        EXPECT_EQ(root->services[2].eventSubUrl, "http://10.0.0.2:7000/base/evt");
        EXPECT_EQ(root->services[2].serviceType, "urn:x:service:A:1");
    }
    auto root = Read(Description("", "<UDN>uuid:root</UDN><presentationURL>/web</presentationURL>" + services));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->services[2].controlUrl, "http://10.0.0.2:5000/ctl");
    EXPECT_EQ(root->presentationUrl, "http://10.0.0.2:5000/web");
}

TEST(DeviceDescriptionReaderTest, DeviceFieldsAndNames)
{
    struct {
        const char* udn;
        const char* expected;
    } const udns[] = {{"uuid:", ""}, {"uuid:X", "X"}, {"abcdef", "abcdef"}, {"abc", ""}};
    for (const auto& test : udns) {
        SCOPED_TRACE(test.udn);
        auto root = Read(Description("", std::string("<UDN>") + test.udn + "</UDN>"));
        ASSERT_TRUE(root);
        EXPECT_EQ(root->udn, test.expected);
    }
    auto root = Read(
        Description("",
                    "<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><friendlyName>Den</friendlyName>"
                    "<manufacturer>M</manufacturer><modelName>Box</modelName><modelNumber>7</modelNumber>"
                    "<presentationURL>http://10.0.0.5/p</presentationURL>"
                    "<dlna:X_DLNADOC xmlns:dlna=\"urn:schemas-dlna-org:device-1-0\">DMS-1.50</dlna:X_DLNADOC>"
                    "<other:X_DLNADOC xmlns:other=\"urn:example\">ignored</other:X_DLNADOC>"));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->deviceType, "urn:schemas-upnp-org:device:MediaServer:1");
    EXPECT_EQ(root->friendlyName, "Den");
    EXPECT_EQ(root->manufacturer, "M");
    EXPECT_EQ(root->modelName, "Box");
    EXPECT_EQ(root->modelNumber, "7");
    EXPECT_EQ(root->presentationUrl, "http://10.0.0.5/p");
    // The two elements share a local name and differ in namespace; the one from urn:example must
    // leave no entry. This is checked before the lookup below, because operator[] would itself add
    // a missing key.
    ASSERT_EQ(root->extraValues.size(), 1u);
    EXPECT_EQ(root->extraValues["urn:schemas-dlna-org:device-1-0"]["X_DLNADOC"], "DMS-1.50");
}

TEST(DeviceDescriptionReaderTest, EmbeddedDevicesAreKeptInReverseOrder)
{
    auto root = Read(Description(
        "",
        "<UDN>uuid:root</UDN><deviceType>urn:x:device:Box:1</deviceType><deviceList>"
        "<device><UDN>uuid:first</UDN><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType></device>"
        "<device><UDN>uuid:second</UDN><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
        "<serviceList>"
            + Service("urn:x:service:A:1", "a") + "</serviceList></device></deviceList>"));
    ASSERT_TRUE(root);
    ASSERT_EQ(root->devices.size(), 2u);
    EXPECT_EQ(root->devices[0].udn, "second");
    EXPECT_EQ(root->devices[1].udn, "first");
    // The service stands inside the second embedded device and must stay with it. The empty list
    // on the root below shows that it is not gathered upwards.
    EXPECT_EQ(root->devices[0].services.size(), 1u);
    EXPECT_TRUE(root->services.empty());
}

TEST(DeviceDescriptionReaderTest, UnusableDocumentsMakeNoRecord)
{
    // Blanks after a complete document are still well-formed, so the last case is refused for its
    // length and not for its syntax.
    const std::string big(MaxDescriptionBytes, ' ');
    const std::string cases[] = {
        "<root><notADevice/></root>",
        "<root><device>",
        "not xml",
        Description("", "<UDN>uuid:root</UDN>") + big,
    };
    for (const std::string& body : cases)
        EXPECT_FALSE(Read(body)) << body.substr(0, 40);
}

// The document is still accepted; what must not appear is the entity's replacement text. What
// stands in its place is left open.
TEST(DeviceDescriptionReaderTest, EntitiesExpandNothing)
{
    auto root = Read("<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY big \"EXPANDED\">]>"
                     "<root><device><UDN>uuid:root</UDN><friendlyName>a&big;b</friendlyName></device></root>");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->friendlyName.find("EXPANDED"), std::string::npos);
}

TEST(DeviceDescriptionReaderTest, ServiceDescriptionsKeepReverseOrder)
{
    // Covers an action with an empty argument list and one with none; both must be read. Range
    // limits stay text, as the comparisons with "1", "9" and "2" show.
    DescribedScpd scpd;
    ASSERT_TRUE(ParseServiceDescription(
        "<?xml version=\"1.0\"?><scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><actionList>"
        "<action><name>Browse</name><argumentList/></action><action><name>Search</name></action>"
        "</actionList><serviceStateTable><stateVariable><name>A_ARG_TYPE_BrowseFlag</name>"
        "<allowedValueList><allowedValue>A</allowedValue><allowedValue>B</allowedValue>"
        "<allowedValue>C</allowedValue></allowedValueList></stateVariable>"
        "<stateVariable><name>N</name><allowedValueRange><minimum>1</minimum>"
        "<maximum>9</maximum><step>2</step></allowedValueRange></stateVariable>"
        "</serviceStateTable></scpd>",
        scpd));
    ASSERT_EQ(scpd.actions.size(), 2u);
    EXPECT_EQ(scpd.actions[0].name, "Search");
    EXPECT_EQ(scpd.actions[1].name, "Browse");
    ASSERT_EQ(scpd.stateVariables.size(), 2u);
    EXPECT_EQ(scpd.stateVariables[0].name, "N");
    EXPECT_EQ(scpd.stateVariables[0].minimum, "1");
    EXPECT_EQ(scpd.stateVariables[0].maximum, "9");
    EXPECT_EQ(scpd.stateVariables[0].step, "2");
    // The reversal reaches into the allowed values too: A, B, C in the document becomes C, B, A.
    EXPECT_EQ(scpd.stateVariables[1].allowedValues, (std::vector<std::string>{"C", "B", "A"}));

    DescribedScpd unread;
    EXPECT_FALSE(ParseServiceDescription("<scpd><actionList>", unread));
}

} // namespace
