/*
 * Checks how a folder tree answers lookups for paths in it, below it and outside it. Before each
 * test the fixture adds three import folders, two of them nested. The tests then vary the flags of
 * Lookup and compare the returned nodes by address, using NodeFor to fetch the expected ones.
 */
#include <gtest/gtest.h>

#include "medialib/folders/PathTree.h"

namespace {

class PathTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree_.AddPath(L"/t/Music");
        tree_.AddPath(L"/t/Music/Live");
        tree_.AddPath(L"/srv/Films");
    }

    // Matches exactly and accepts folders that were not added themselves, so it also returns nodes
    // such as /t or the root. A path without a node gives null.
    const PathTree::Node* NodeFor(std::wstring_view path) const
    {
        return PathTree::Lookup(tree_.Root(), path, true, false, true);
    }

    PathTree tree_;
};

TEST_F(PathTreeTest, FileBelowAnImportFolderFindsThatFolder)
{
    const PathTree::Node* music = NodeFor(L"/t/Music");
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->marked);
    // The values AddPath left here are unchanged by adding Live below this folder.
    EXPECT_EQ(music->data[0], 1u);
    EXPECT_EQ(music->data[1], 0u);

    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"/t/Music/Band/Album/01.mp3", false, true, false), music);
    // The deepest import folder wins.
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"/t/Music/Live/x/02.mp3", false, true, false), NodeFor(L"/t/Music/Live"));
    // An exact lookup answers only a path that is in the tree itself.
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"/t/Music/Band/Album/01.mp3", true, true, false), nullptr);
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"/t/Music", true, true, false), music);
    // Outside every import folder nothing answers.
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"/t/Other/01.mp3", false, true, false), nullptr);
    // With the last two flags false, even a file below an import folder gets no answer.
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"/t/Music/Band/01.mp3", false, false, false), nullptr);
}

TEST_F(PathTreeTest, WantAnyAnswersFoldersOnTheWay)
{
    const PathTree::Node* t = PathTree::Lookup(tree_.Root(), L"/t", true, false, true);
    ASSERT_NE(t, nullptr);
    // The node for /t exists because paths run through it, but it is no import folder.
    EXPECT_FALSE(t->marked);
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"/t", true, false, false), nullptr);
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"/t", false, true, false), nullptr);
}

TEST_F(PathTreeTest, ComponentsCompareExactly)
{
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"/t/music/01.mp3", false, true, false), nullptr);
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"t/Music/01.mp3", false, true, false), nullptr);
    // Doubled separators name the same folders.
    EXPECT_EQ(PathTree::Lookup(tree_.Root(), L"//t//Music/01.mp3", false, true, false), NodeFor(L"/t/Music"));
}

TEST_F(PathTreeTest, InsertingAgainAddsNoSecondEntry)
{
    tree_.AddPath(L"/t/Music");
    // The trailing separator leads to the same node, whose first value goes from 1 to 7.
    tree_.Insert(L"/t/Music/", 7, 8);
    const PathTree::Node* t = NodeFor(L"/t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->entries.size(), 1u);
    EXPECT_EQ(t->children.size(), 1u);
    EXPECT_EQ(NodeFor(L"/t/Music")->data[0], 7u);
    // The root holds t and srv.
    EXPECT_EQ(NodeFor(L"/")->entries.size(), 2u);
}

} // namespace
