/*
 * Pins down the XML that the SOAP actions produce, in both directions. Requests go through
 * Soap::WriteRequest into a memory stream that is read back as a string. Answers are written by
 * the action into a TestResponder, which has to be opened before the arguments and closed after
 * them.
 */
#include "upnp/soap/SoapEnvelope.h"

#include "upnp/soap/CdsActions.h"
#include "upnp/soap/SoapTestHelpers.h"

#include <gtest/gtest.h>

TEST(SoapEnvelopeTest, BrowseRequestByteForByte)
{
    CdsBrowseAction browse(nullptr, uaiBrowse, usiContentDirectory, nullptr);
    browse.objectId = L"0";
    // Only the object id and the flag are set; the filter "*", the two zeros and the empty sort
    // criteria in the expected text are the action's defaults.
    browse.browseFlag = ubfBrowseDirectChildren;
    ComPtr<IStream> output;
    // A null handle makes the stream allocate its own memory, and TRUE frees it with the last
    // reference.
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &output));
    ASSERT_EQ(S_OK, Soap::WriteRequest(browse, output.Get()));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<s:Envelope s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
              "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
              "<u:Browse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
              "<ObjectID>0</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>"
              "<StartingIndex>0</StartingIndex><RequestedCount>0</RequestedCount><SortCriteria/>"
              "</u:Browse></s:Body></s:Envelope>",
              test_support::ReadWholeStream(output.Get()));
}

TEST(SoapEnvelopeTest, ArgumentTextIsEscaped)
{
    CdsDestroyObjectAction destroy(nullptr, uaiDestroyObject, usiContentDirectory);
    // Holds both characters that must not appear raw in XML text, "<" and "&".
    destroy.objectId = L"a<b&c";
    ComPtr<IStream> output;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &output));
    ASSERT_EQ(S_OK, Soap::WriteRequest(destroy, output.Get()));
    EXPECT_NE(std::string::npos, test_support::ReadWholeStream(output.Get()).find("<ObjectID>a&lt;b&amp;c</ObjectID>"));
}

TEST(SoapEnvelopeTest, ServerRoleAnswerThroughTheResponder)
{
    TestResponder responder;
    CdsGetSystemUpdateIDAction action(&responder, uaiGetSystemUpdateID, usiContentDirectory);
    action.id = 17;
    ASSERT_EQ(S_OK, responder.BeginResponse());
    // False writes the arguments from the first one on, here the single Id.
    ASSERT_EQ(S_OK, action.WriteArguments(false));
    ASSERT_EQ(S_OK, responder.EndResponse());
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<s:Envelope s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
              "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
              "<u:GetSystemUpdateIDResponse xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
              "<Id>17</Id></u:GetSystemUpdateIDResponse></s:Body></s:Envelope>",
              responder.Output());
}

TEST(SoapEnvelopeTest, ServerRoleResultSkipsTheFirstArgument)
{
    TestResponder responder;
    CdsBrowseAction browse(&responder, uaiBrowse, usiContentDirectory, nullptr);
    // Three different numbers, so that swapped fields would show in the output.
    browse.numberReturned = 2;
    browse.totalMatches = 5;
    browse.updateId = 9;
    // Starts the response and opens its first argument, Result, which is why BeginResponse is not
    // called here. Nothing is written into it before EndArgument, so it comes out as "<Result/>".
    ASSERT_EQ(S_OK, browse.BeginResult());
    EXPECT_TRUE(browse.ResultStarted());
    ASSERT_EQ(S_OK, responder.EndArgument(L"Result"));
    // True leaves out the first argument, since Result is already in the output.
    ASSERT_EQ(S_OK, browse.WriteArguments(true));
    ASSERT_EQ(S_OK, responder.EndResponse());
    EXPECT_NE(std::string::npos,
              responder.Output().find("<u:BrowseResponse xmlns:u=\"urn:schemas-upnp-org:service:"
                                      "ContentDirectory:1\"><Result/><NumberReturned>2"
                                      "</NumberReturned><TotalMatches>5</TotalMatches><UpdateID>9"
                                      "</UpdateID></u:BrowseResponse>"));
}
