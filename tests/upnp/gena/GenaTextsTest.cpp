/*
 * Checks the text rules of event subscriptions without any network: ids, event keys, paths, the
 * timeout and callback values, and the bytes of NOTIFY messages and answers. The parsers are run
 * over tables of accepted and refused input, with the failing row printed. Messages are compared
 * as whole strings, so a change in header order, spacing or line ends fails here. The tests share
 * no state and can run in any order.
 */
#include "upnp/gena/EventService.h"
#include "upnp/gena/EventSubscriber.h"
#include "upnp/gena/GenaHeaders.h"
#include "upnp/gena/GenaMessages.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <regex>

namespace {

TEST(GenaTexts, SubscriptionIdsAreRandomUuidsInLowerCase)
{
    std::string first;
    std::string second;
    ASSERT_EQ(MakeSubscriptionId(first), S_OK);
    ASSERT_EQ(MakeSubscriptionId(second), S_OK);
    // The pattern checks the grouping and the lower case, but not the version and variant digits
    // of the UUID.
    const std::regex form("^uuid:[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$");
    EXPECT_TRUE(std::regex_match(first, form)) << first;
    // 41 is 5 characters for "uuid:" plus 36 for the UUID, which has 32 digits and 4 hyphens.
    EXPECT_EQ(first.size(), 41u);
    EXPECT_NE(first, second);
}

// Key 0 belongs to the initial event of a subscription, so the largest 32-bit key is followed by
// 1. A plain increment would wrap to 0 and look like a fresh start to the subscriber.
TEST(GenaTexts, EventKeyWrapsToOneNotZero)
{
    EXPECT_EQ(NextEventKey(0), 1u);
    EXPECT_EQ(NextEventKey(41), 42u);
    EXPECT_EQ(NextEventKey(4294967295u), 1u);
}

TEST(GenaTexts, EventPathsAreComparedWhole)
{
    EXPECT_EQ(EventServiceFromPath("/ConnectionManager/event"), EventService::ConnectionManager);
    EXPECT_EQ(EventServiceFromPath("/ContentDirectory/event"), EventService::ContentDirectory);
    EXPECT_EQ(EventServiceFromPath("/PersonalVideoRecorder/event"), EventService::PersonalVideoRecorder);
    // Each of these misses a valid path in one way: unknown service, trailing slash, other letter
    // case, no leading slash, other last part, or nothing at all.
    for (const char* path : {"/Foo/event", "/ContentDirectory/event/", "/contentdirectory/event",
                             "ContentDirectory/event", "/ContentDirectory/control", ""})
        EXPECT_EQ(EventServiceFromPath(path), std::nullopt) << path;
}

TEST(GenaTexts, TimeoutSeconds)
{
    // A value counts when "Second-", in capitals or not, is followed by nothing but digits of a
    // positive number that fits 64 bits; the rest falls back to 7200. 18446744073709551615 is the
    // largest that fits and is kept, while one more falls back instead of wrapping to 0.
    const struct {
        const char* value;
        ULONGLONG seconds;
    } cases[] = {
        {"Second-1800", 1800},
        {"Second-60", 60},
        {"Second-100000", 100000},
        {"second-18446744073709551615", 18446744073709551615ull},
        {"1800", 7200},
        {"Second-infinite", 7200},
        {"Second-INFINITE", 7200},
        {"Second-abc", 7200},
        {"Second-0", 7200},
        {"Second--5", 7200},
        {"Second-+5", 7200},
        {"Second- 5", 7200},
        {"Second-", 7200},
        {"Second-99999999999999999999", 7200},
        {"Second-18446744073709551616", 7200},
    };
    for (const auto& c : cases) {
        const std::string value = c.value;
        EXPECT_EQ(SubscriptionSeconds(&value), c.seconds) << c.value;
    }
    // A null pointer, meaning no value at all, gets the same 7200 as an unreadable one.
    EXPECT_EQ(SubscriptionSeconds(nullptr), 7200u);
}

TEST(GenaTexts, CallbackUrls)
{
    // A missing port becomes 80 and a missing path "/". In the path a space, "&" and "~" come out
    // as %20, %26 and %7E, while "/", "?" and "=" stay as they are.
    const struct {
        const char* value;
        const char* address;
        std::uint16_t port;
        const char* path;
    } accepted[] = {
        {"<http://127.0.0.1:5000/cb path>", "127.0.0.1", 5000, "/cb%20path"},
        {"<http://10.0.0.2/>", "10.0.0.2", 80, "/"},
        {"<http://10.0.0.2:81>", "10.0.0.2", 81, "/"},
        // Without the closing ">" nothing of the path is lost.
        {"<http://10.0.0.2:81/event/cds", "10.0.0.2", 81, "/event/cds"},
        {"<http://10.0.0.2:81/a?b=c&d~>", "10.0.0.2", 81, "/a?b=c%26d%7E"},
        // The text after the last "://" counts.
        {"<http://10.0.0.9/><http://10.0.0.2:65535/x>", "10.0.0.2", 65535, "/x"},
    };
    for (const auto& c : accepted) {
        EventCallback callback;
        ASSERT_TRUE(ParseEventCallback(c.value, callback)) << c.value;
        // inet_addr returns network byte order, so the parsed address is held in that order, while
        // the port is compared as a plain number.
        EXPECT_EQ(callback.address, inet_addr(c.address)) << c.value;
        EXPECT_EQ(callback.port, c.port) << c.value;
        EXPECT_EQ(callback.path, c.path) << c.value;
    }
    // The host has to be a full dotted address: names, the two-part 127.1 and an empty host are
    // refused. The port has to be 1 to 65535 in digits alone, so 0, 65536, a letter, a leading
    // blank and an empty port fail too.
    for (const char* value : {"<127.0.0.1:5000/>", "<http://media-pc:5000/>", "<http://127.1:5000/>",
                              "<http://127.0.0.1:0/>", "<http://127.0.0.1:65536/>", "<http://127.0.0.1:x/>",
                              "<http://127.0.0.1:/>", "<http://:5000/>", "<http://127.0.0.1: 5000/>", ""}) {
        EventCallback callback;
        EXPECT_FALSE(ParseEventCallback(value, callback)) << value;
    }
}

TEST(GenaTexts, NotifyMessageIsByteExact)
{
    EventSubscriber subscriber;
    subscriber.sid = "uuid:0a1b2c3d-0000-4000-8000-00000000abcd";
    subscriber.callbackAddress = inet_addr("192.168.1.7");
    subscriber.callbackPort = 49152;
    subscriber.callbackPath = "/cb%20path";
    const std::string properties = PropertyText("SystemUpdateID", "12");
    EXPECT_EQ(properties, "SystemUpdateID>12</SystemUpdateID");
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">"
        "<e:property><SystemUpdateID>12</SystemUpdateID></e:property></e:propertyset>";
    // The wrapper takes 137 characters, counting the "<" and ">" that the property text leaves
    // off. With the 33 characters of this text the body is 170 long, which is also the
    // Content-Length.
    EXPECT_EQ(body.size(), 137 + properties.size());
    // The largest key shows that SEQ is printed as an unsigned number; a signed 32-bit print would
    // give -1.
    EXPECT_EQ(NotifyMessage(subscriber, 4294967295u, properties),
              "NOTIFY /cb%20path HTTP/1.1\r\nSERVER: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783\r\n"
              "HOST: 192.168.1.7:49152\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nNT: upnp:event\r\n"
              "NTS: upnp:propchange\r\nSID: uuid:0a1b2c3d-0000-4000-8000-00000000abcd\r\nSEQ: 4294967295\r\n"
              "Content-Length: "
                  + std::to_string(body.size()) + "\r\n\r\n" + body);
}

TEST(GenaTexts, InitialPropertiesAndAnswers)
{
    // Several properties travel in one text by closing and reopening e:property between them,
    // still without the outermost "<" and ">". Empty values keep their elements, so the subscriber
    // sees each variable.
    EXPECT_EQ(ConnectionManagerInitialProperties("http-get:*:*:*", "", ""),
              "SourceProtocolInfo>http-get:*:*:*</SourceProtocolInfo></e:property><e:property>"
              "<SinkProtocolInfo></SinkProtocolInfo></e:property><e:property>"
              "<CurrentConnectionIDs></CurrentConnectionIDs");
    EXPECT_EQ(ContentDirectoryInitialProperties(),
              "ContainerUpdateIDs></ContainerUpdateIDs></e:property><e:property><SystemUpdateID>0</SystemUpdateID");
    EXPECT_EQ(SubscriptionGrantedAnswer("uuid:x", 100000),
              "HTTP/1.1 200 OK\r\nSERVER: WINDOWS, UPnP/1.0, Intel MicroStack/1.0.1783\r\nSID: uuid:x\r\n"
              "TIMEOUT: Second-100000\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(UnsubscribeAnswer(true), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(UnsubscribeAnswer(false), "HTTP/1.1 412 Invalid SID\r\nContent-Length: 0\r\n\r\n");
}

} // namespace
