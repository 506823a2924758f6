#include <gtest/gtest.h>

#include "support/ScannerLauncher.h"

#include <fstream>
#include <string>

namespace {

using test_support::ScannerLauncher;

// The real scanner with an "ImportScript.js" in its install folder.
class ScannerImportScriptTest : public ::testing::Test {
protected:
    void WriteScript(const std::string& text)
    {
        std::ofstream(launcher_.InstallFolder() + "ImportScript.js", std::ios::binary) << text;
    }

    ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
};

TEST_F(ScannerImportScriptTest, InitRunsWithTheLibraryAndUninitWhenTheSessionEnds)
{
    WriteScript("function Init() { host.alert('init ' + host.GetApplicationPath()); }\n"
                "function Uninit() { host.alert('uninit ' + (host.database != null)); }\n");
    ASSERT_EQ(launcher_.RunSession(), 0);
    const std::string log = launcher_.LogText();
    const auto init = log.find(" Lumaro Importer: init " + launcher_.InstallFolder() + "\r\n");
    const auto uninit = log.find(" Lumaro Importer: uninit true\r\n");
    ASSERT_NE(init, std::string::npos) << log;
    ASSERT_NE(uninit, std::string::npos) << log;
    EXPECT_LT(init, uninit);
    EXPECT_EQ(log.find("Failed to open"), std::string::npos) << log;
}

} // namespace
