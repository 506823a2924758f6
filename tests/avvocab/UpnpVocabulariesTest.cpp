/*
 * Checks how UPnP argument words map to enum values and back. Parsing ignores case but needs the
 * whole word, and an unknown word gives a fixed fallback, not an error. Formatting an unknown
 * value gives an empty text.
 */
#include "avvocab/UpnpVocabularies.h"

#include <gtest/gtest.h>

TEST(UpnpVocabulariesTest, ArgumentValues)
{
    EXPECT_EQ(ubfBrowseDirectChildren, ParseUpnpBrowseFlag(L"browsedirectchildren"));
    EXPECT_EQ(ubfBrowseMetadata, ParseUpnpBrowseFlag(L"Browse"));
    // The trailing space is not trimmed, so the word is unknown and falls back to metadata.
    EXPECT_EQ(ubfBrowseMetadata, ParseUpnpBrowseFlag(L"BrowseDirectChildren "));
    EXPECT_EQ(L"BrowseDirectChildren", UpnpBrowseFlagName(ubfBrowseDirectChildren));
    EXPECT_EQ(ucsUnknown, ParseUpnpConnectionStatus(L"Broken"));
    EXPECT_EQ(ucsUnreliableChannel, ParseUpnpConnectionStatus(L"UNRELIABLECHANNEL"));
    EXPECT_EQ(L"", UpnpConnectionStatusName(7));
    EXPECT_EQ(L"ContentFormatMismatch", UpnpConnectionStatusName(ucsContentFormatMismatch));
    EXPECT_EQ(udInput, ParseUpnpDirection(L"input"));
    EXPECT_EQ(udOutput, ParseUpnpDirection(L""));
    EXPECT_EQ(L"Output", UpnpDirectionName(udOutput));
    EXPECT_EQ(L"", UpnpDirectionName(-1));
    EXPECT_EQ(utsInProgress, ParseUpnpTransferStatus(L"in_progress"));
    EXPECT_EQ(utsCompleted, ParseUpnpTransferStatus(L"done"));
    EXPECT_EQ(L"ERROR", UpnpTransferStatusName(utsError));
    EXPECT_EQ(L"", UpnpTransferStatusName(4));
}
