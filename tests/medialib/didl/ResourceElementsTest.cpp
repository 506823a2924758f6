/*
 * Builds a media object from named elements and checks which of them count as its resources. The
 * three getters are asked in turn for the whole list, for one element by index and for one value,
 * and have to agree on document order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "medialib/didl/MediaObject.h"
#include "medialib/didl/ResourceElements.h"

namespace {

void Add(MediaObject& object, const wchar_t* name, const wchar_t* value)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(value);
    ASSERT_EQ(object.AddElement(std::move(element)), S_OK);
}

TEST(ResourceElementsTest, ResElementsInDocumentOrder)
{
    MediaObject object;
    Add(object, L"dc:title", L"Song");
    Add(object, L"res", L"/m/song.mp3");
    Add(object, L"upnp:artist", L"Band");
    Add(object, L"res", L"/m/song.jpg");
    // Differs from res by its capital, so it must not show up as a third match.
    Add(object, L"Res", L"/m/other");

    // Starts with a null entry, so the size of 2 also proves that old contents are dropped.
    std::vector<MediaElement*> list{nullptr};
    GetResourceElements(object, &list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], object.elements[1].get());
    EXPECT_EQ(list[1], object.elements[3].get());

    EXPECT_EQ(GetResourceElementAt(object, 1), object.elements[3].get());
    EXPECT_EQ(GetResourceElementAt(object, 2), nullptr);

    std::wstring text = L"stale";
    EXPECT_TRUE(GetResourceElementValue(object, 0, &text));
    EXPECT_EQ(text, L"/m/song.mp3");
    EXPECT_FALSE(GetResourceElementValue(object, 2, &text));
    EXPECT_TRUE(text.empty());

    MediaObject empty;
    GetResourceElements(empty, &list);
    EXPECT_TRUE(list.empty());
}

} // namespace
