/*
 * Follows descriptions through to finished records: the links between devices and services, the
 * source data copied onto them, and the mark left by a failed service description. The builders
 * produce a whole document from fragments, and Read supplies the same source each time, so the
 * expected addresses and URLs are fixed. Records own their children through lists in reverse
 * document order, and raw back pointers lead up to the parent and the root.
 */
#include "upnp/control/DeviceRecordReader.h"
#include "upnp/control/UpnpControlPoint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <arpa/inet.h>

namespace {

// The location doubles as base for relative URLs, since no document in these tests has a URLBase.
DescriptionSource Source()
{
    DescriptionSource source;
    source.location = "http://10.0.0.2:5000/desc.xml";
    source.localAddress = inet_addr("10.0.0.9");
    source.remoteAddress = inet_addr("10.0.0.2");
    source.maxAge = 1800;
    return source;
}

// The type and control URL tell the services apart; the other two URLs are the same in each.
std::string Service(const std::string& type, const std::string& control)
{
    return "<service><serviceType>" + type + "</serviceType><SCPDURL>scpd.xml</SCPDURL><controlURL>" + control
        + "</controlURL><eventSubURL>/evt</eventSubURL></service>";
}

std::string Description(const std::string& top, const std::string& device)
{
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + top + "<device>" + device
        + "</device></root>";
}

// The null passed last is what the records later show as their control point.
std::unique_ptr<UpnpDevice> Read(const std::string& body)
{
    return ReadDeviceDescription(body, Source(), nullptr);
}

// The tree is a root with one service and two embedded devices, the second of which has a service
// too. That is enough to check each kind of link once.
TEST(DeviceRecordReaderTest, RecordsCarryTheDescriptionItsSourceAndTheirLinks)
{
    auto root = Read(Description(
        "",
        "<UDN>uuid:root</UDN><friendlyName>Den</friendlyName><deviceType>urn:x:device:Box:1</deviceType>"
        "<serviceList>"
            + Service("urn:x:service:B:1", "b") + "</serviceList><deviceList>"
            + "<device><UDN>uuid:first</UDN><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType></device>"
              "<device><UDN>uuid:second</UDN><deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType>"
              "<serviceList>"
            + Service("urn:x:service:A:1", "a") + "</serviceList></device></deviceList>"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->udn, "root");
    EXPECT_EQ(root->friendlyName, "Den");
    EXPECT_EQ(root->location, "http://10.0.0.2:5000/desc.xml");
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->controlPoint, nullptr);
    ASSERT_EQ(root->services.size(), 1u);
    EXPECT_EQ(root->services[0]->device, root.get());
    // The last segment of the location gives way to "b": /desc.xml becomes /b.
    EXPECT_EQ(root->services[0]->controlUrl, "http://10.0.0.2:5000/b");
    // Reverse document order, as read.
    ASSERT_EQ(root->devices.size(), 2u);
    EXPECT_EQ(root->devices[0]->udn, "second");
    EXPECT_EQ(root->devices[1]->udn, "first");
    // The addresses and the maximum age are copied to embedded devices as well, so code that holds
    // any record can read them without going up to the root.
    for (const UpnpDevice* device : {root.get(), root->devices[0].get(), root->devices[1].get()}) {
        SCOPED_TRACE(device->udn);
        EXPECT_EQ(device->localAddress, "10.0.0.9");
        EXPECT_EQ(device->remoteAddress, inet_addr("10.0.0.2"));
        EXPECT_EQ(device->maxAge, 1800u);
    }
    // The location is the exception: only the root keeps it, so from an embedded device it must be
    // read through Root().
    EXPECT_TRUE(root->devices[0]->location.empty());
    EXPECT_EQ(root->devices[0]->parent, root.get());
    EXPECT_EQ(root->devices[0]->Root(), root.get());
    // A service points to the device that lists it, not to the root.
    EXPECT_EQ(root->devices[0]->services[0]->device, root->devices[0].get());
    // URLs in embedded devices resolve against the same base as those of the root.
    EXPECT_EQ(root->devices[0]->services[0]->scpdUrl, "http://10.0.0.2:5000/scpd.xml");
    // One service on the root and one on the embedded device make 2.
    EXPECT_EQ(root->CountServices(), 2);

    EXPECT_EQ(Read("not xml"), nullptr);
}

// Runs a good and then a broken description through the same service to show what a failure leaves
// behind. The device has no parent, so it is its own root and takes the mark.
TEST(DeviceRecordReaderTest, ServiceDescriptionsFillTheServiceOrMarkTheRoot)
{
    UpnpDevice device;
    UpnpService service;
    service.device = &device;
    ASSERT_TRUE(ParseScpd("<scpd><actionList><action><name>Browse</name></action><action><name>Search</name>"
                          "</action></actionList><serviceStateTable><stateVariable><name>N</name>"
                          "</stateVariable></serviceStateTable></scpd>",
                          service));
    ASSERT_EQ(service.actions.size(), 2u);
    EXPECT_EQ(service.actions[0].name, "Search");
    EXPECT_EQ(service.actions[1].name, "Browse");
    ASSERT_EQ(service.stateVariables.size(), 1u);
    EXPECT_EQ(service.stateVariables[0].name, "N");
    EXPECT_EQ(device.failedMark, 0);

    EXPECT_FALSE(ParseScpd("<scpd><actionList>", service));
    EXPECT_EQ(device.failedMark, 5);
    // The two actions of the earlier parse are still there: a failed one does not clear or replace
    // what the service holds.
    EXPECT_EQ(service.actions.size(), 2u);
}

// A type passes only with the exact name MediaServer and a version of at least 1.
TEST(DeviceRecordReaderTest, MediaServerTypesAndServiceLookup)
{
    EXPECT_TRUE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServer:1"));
    EXPECT_TRUE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServer:2"));
    EXPECT_FALSE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServer:0"));
    EXPECT_FALSE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServer:"));
    EXPECT_FALSE(IsMediaServerType("urn:schemas-upnp-org:device:MediaServerX:1"));
    EXPECT_FALSE(IsMediaServerType("urn:schemas-upnp-org:device:MediaRenderer:1"));

    // Version 1 stands before version 2 in the document, so the reversed list offers version 2
    // first.
    auto root = Read(Description(
        "",
        "<UDN>uuid:root</UDN><serviceList>" + Service("urn:schemas-upnp-org:service:ContentDirectory:1", "one")
            + Service("urn:schemas-upnp-org:service:ContentDirectory:2", "two")
            + Service("urn:schemas-upnp-org:service:ConnectionManager:1", "cm") + "</serviceList>"));
    ASSERT_NE(root, nullptr);
    // The first match in list order: the last one in the document.
    EXPECT_EQ(root->FindService("urn:schemas-upnp-org:service:ContentDirectory:1")->controlUrl,
              "http://10.0.0.2:5000/two");
    // A service of a higher version satisfies a request for a lower one, but not the other way
    // round: 2 answers both 1 and 2, and 3 gets null, as does a type that is not listed.
    EXPECT_EQ(root->FindService("urn:schemas-upnp-org:service:ContentDirectory:2")->controlUrl,
              "http://10.0.0.2:5000/two");
    EXPECT_EQ(root->FindService("urn:schemas-upnp-org:service:ContentDirectory:3"), nullptr);
    EXPECT_EQ(root->FindService("urn:schemas-upnp-org:service:AVTransport:1"), nullptr);
}

// The code must be found whatever prefix the envelope uses, even one without a declaration, which
// a strict namespace parser would reject.
TEST(DeviceRecordReaderTest, SoapFaultsGiveTheirErrorCode)
{
    const std::string fault = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
                              "<faultcode>s:Client</faultcode><detail><e:UPnPError xmlns:e=\"urn:x\">"
                              "<e:errorCode>701</e:errorCode></e:UPnPError></detail></s:Fault></s:Body></s:Envelope>";
    // Leading blanks and trailing letters around the digits are skipped, and a number too large
    // for an int stops at 2147483647. A fault without a code, a body that is no envelope and an
    // empty one all fall back to 500.
    const struct {
        std::string body;
        int code;
    } cases[] = {
        {fault, 701},
        {"<Envelope><Body><Fault><detail><UPnPError><errorCode> 402x</errorCode></UPnPError></detail></Fault>"
         "</Body></Envelope>",
         402},
        {"<a:Envelope xmlns:a=\"u\"><a:Body><a:Fault><a:detail><a:UPnPError><a:errorCode>718</a:errorCode>"
         "</a:UPnPError></a:detail></a:Fault></a:Body></a:Envelope>",
         718},
        {"<s:Envelope><s:Body><s:Fault><detail><UPnPError><errorCode>501</errorCode></UPnPError></detail>"
         "</s:Fault></s:Body></s:Envelope>",
         501},
        {"<Envelope><Body><Fault><detail/></Fault></Body></Envelope>", 500},
        {"<html><body>Not Found</body></html>", 500},
        {"", 500},
        {"<Envelope><Body><Fault><detail><UPnPError><errorCode>99999999999</errorCode></UPnPError></detail>"
         "</Fault></Body></Envelope>",
         2147483647},
    };
    for (const auto& test : cases)
        EXPECT_EQ(UpnpControlPoint::ParseSoapFault(test.body), test.code) << test.body;
}

} // namespace
