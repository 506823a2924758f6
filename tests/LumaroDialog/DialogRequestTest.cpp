#include <gtest/gtest.h>

#include "LumaroDialog/DialogRequest.h"

#include <string>
#include <vector>

namespace {

TEST(DialogRequestTest, ReadsEachKindOfRequest)
{
    std::string error;
    const std::optional<DialogRequest> files = ParseDialogRequest(
        {"--file-selection", "--directory", "--title=Pick", "--filename=/media/a b/", "--separator=\n"}, error);
    ASSERT_TRUE(files) << error;
    EXPECT_EQ(files->kind, DialogRequest::Kind::FileSelection);
    EXPECT_TRUE(files->directory);
    EXPECT_FALSE(files->multiple);
    EXPECT_EQ(files->title, "Pick");
    EXPECT_EQ(files->filename, "/media/a b/");
    EXPECT_EQ(files->separator, "\n");

    // Cells are taken as they stand, those that look like options too.
    const std::optional<DialogRequest> list =
        ParseDialogRequest({"--list", "--column=", "--column=Id", "--hide-column=2", "--print-column=2",
                            "--hide-header", "--", "--title=x", "1", "a=b", "2"},
                           error);
    ASSERT_TRUE(list) << error;
    EXPECT_EQ(list->columns, (std::vector<std::string>{"", "Id"}));
    EXPECT_EQ(list->hiddenColumns, std::vector<size_t>{2});
    EXPECT_EQ(list->printColumn, 2u);
    EXPECT_TRUE(list->hideHeader);
    EXPECT_EQ(list->cells, (std::vector<std::string>{"--title=x", "1", "a=b", "2"}));
    EXPECT_TRUE(list->title.empty());

    const std::optional<DialogRequest> progress =
        ParseDialogRequest({"--progress", "--text=Clearing", "--percentage=5", "--no-cancel", "--auto-close"}, error);
    ASSERT_TRUE(progress) << error;
    EXPECT_EQ(progress->percentage, 5);
    EXPECT_TRUE(progress->noCancel && progress->autoClose);
}

TEST(DialogRequestTest, RefusesWhatDoesNotFit)
{
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--title=No kind"},
        {"--entry", "--bogus"},
        {"--entry", "--directory"},
        {"--entry", "--", "cell"},
        {"--file-selection", "--multiple=yes"},
        {"--progress", "--percentage=101"},
        {"--progress", "--percentage=-1"},
        {"--list", "--", "a"},
        {"--list", "--column=A", "--column=B", "--", "a"},
        {"--list", "--column=A", "--print-column=2", "--", "a"},
        {"--list", "--column=A", "--hide-column=0", "--", "a"},
        {"--list", "--column=A", "--hide-column=x", "--", "a"},
    };
    for (const std::vector<std::string>& arguments : refused) {
        std::string error;
        EXPECT_FALSE(ParseDialogRequest(arguments, error)) << ::testing::PrintToString(arguments);
        EXPECT_FALSE(error.empty());
    }
}

}
