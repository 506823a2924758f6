#include "common/SharedSaxErrorHandler.h"
#include "platform/com/ComPtr.h"
#include "platform/xml/XmlErrors.h"

#include <gtest/gtest.h>

TEST(SharedSaxErrorHandlerTest, AcceptsEveryReportYetAFatalErrorFailsTheParse)
{
    ISAXErrorHandler* handler = SharedSaxErrorHandler::Get();
    ASSERT_EQ(handler, SharedSaxErrorHandler::Get());
    EXPECT_EQ(S_OK, handler->error(nullptr, L"e", E_FAIL));
    EXPECT_EQ(S_OK, handler->warning(nullptr, L"w", E_FAIL));
    EXPECT_EQ(S_OK, handler->fatalError(nullptr, L"f", E_FAIL));
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, handler->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(unknown.GetAddressOf())));
    unknown.Reset();

    ComPtr<ISAXXMLReader> reader;
    ASSERT_EQ(S_OK, CreateSaxXmlReader(&reader));
    ASSERT_EQ(S_OK, reader->putErrorHandler(handler));
    EXPECT_EQ(XML_E_MALFORMED, reader->parse(Variant(L"<r><a></r>")));
    EXPECT_EQ(S_OK, reader->parse(Variant(L"<r><u:a/></r>")));
}
