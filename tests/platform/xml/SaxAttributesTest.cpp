/*
 * Checks that an attribute list which reuses its entries carries nothing over from earlier
 * contents.
 */
#include "platform/xml/SaxAttributes.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::wstring Field(HRESULT (SaxAttributes::*get)(int, const wchar_t**, int*), SaxAttributes& list, int index)
{
    // The length starts at -1 so that a getter has to set it.
    const wchar_t* text = nullptr;
    int length = -1;
    EXPECT_EQ(S_OK, (list.*get)(index, &text, &length));
    return text ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}
}

TEST(SaxAttributesTest, AssignReplacesEveryFieldOfARecycledEntry)
{
    ComPtr<SaxAttributes> list = MakeComObject<SaxAttributes>();
    list->Add() = {L"urn:x", L"id", L"x:id", L"1"};
    list->Add() = {L"urn:x", L"kind", L"x:kind", L"2"};

    // Gives only a qualified name and a value, so the URI and local name of the old first entry
    // must become empty. The old second entry must also be out of reach, by count and by name.
    list->Assign({{L"parentID", L"7"}});
    int length = 0;
    ASSERT_EQ(S_OK, list->getLength(&length));
    EXPECT_EQ(1, length);
    EXPECT_EQ(L"", Field(&SaxAttributes::getURI, *list, 0));
    EXPECT_EQ(L"", Field(&SaxAttributes::getLocalName, *list, 0));
    EXPECT_EQ(L"parentID", Field(&SaxAttributes::getQName, *list, 0));
    EXPECT_EQ(L"7", Field(&SaxAttributes::getValue, *list, 0));
    const wchar_t* value = nullptr;
    EXPECT_EQ(E_INVALIDARG, list->getValueFromQName(L"x:kind", 6, &value, &length));
}
