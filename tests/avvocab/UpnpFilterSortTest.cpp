/*
 * Parses UPnP filter and sort lists into entries and formats them back, comparing both directions.
 * Both kinds of list are separated by commas and may name an attribute after "@"; sort entries
 * also carry a direction. An empty text is a valid empty list in both.
 */
#include "avvocab/UpnpFilter.h"
#include "avvocab/UpnpSortCriteria.h"

#include <gtest/gtest.h>

TEST(UpnpFilterTest, ParseAndFormat)
{
    // The stale entry shows that Parse replaces the list's contents instead of appending to them.
    std::vector<UpnpFilterEntry> list{{L"stale", L""}};
    ASSERT_EQ(S_OK, UpnpFilter::Parse(L"dc:title,res@size,@id,*,a\\,b@c", list));
    ASSERT_EQ(5u, list.size());
    EXPECT_EQ(L"dc:title", list[0].element);
    EXPECT_EQ(L"", list[0].attribute);
    EXPECT_EQ(L"res", list[1].element);
    EXPECT_EQ(L"size", list[1].attribute);
    EXPECT_EQ(L"", list[2].element);
    EXPECT_EQ(L"id", list[2].attribute);
    EXPECT_EQ(L"*", list[3].element);
    // The escaped comma belongs to the element name, and Format must escape it again.
    EXPECT_EQ(L"a,b", list[4].element);
    EXPECT_EQ(L"c", list[4].attribute);
    EXPECT_EQ(L"dc:title,res@size,@id,*,a\\,b@c", UpnpFilter::Format(list));

    ASSERT_EQ(S_OK, UpnpFilter::Parse(L"", list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(L"", UpnpFilter::Format(list));
}

TEST(UpnpSortCriteriaTest, ParseAndFormat)
{
    std::vector<SortCriterion> list;
    ASSERT_EQ(S_OK, UpnpSortCriteria::Parse(L"+dc:title,-upnp:album@id", list));
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(L"dc:title", list[0].property);
    EXPECT_TRUE(list[0].ascending);
    EXPECT_EQ(L"upnp:album", list[1].property);
    EXPECT_EQ(L"id", list[1].attribute);
    EXPECT_FALSE(list[1].ascending);
    EXPECT_EQ(L"+dc:title,-upnp:album@id", UpnpSortCriteria::Format(list));

    // A property without a sign sorts ascending, and Format then writes the "+", so the text
    // changes while its meaning does not.
    ASSERT_EQ(S_OK, UpnpSortCriteria::Parse(L"dc:date", list));
    ASSERT_EQ(1u, list.size());
    EXPECT_TRUE(list[0].ascending);
    EXPECT_EQ(L"+dc:date", UpnpSortCriteria::Format(list));

    ASSERT_EQ(S_OK, UpnpSortCriteria::Parse(L"", list));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(L"", UpnpSortCriteria::Format(list));
}
