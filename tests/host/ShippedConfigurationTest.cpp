/*
 * Reads the configuration beside the shared library and checks that its loading, file keeping,
 * image cache and swap directory settings are those a host needs.
 */
#include <ovin/host/MurOvinConfiguration.h>

#include <gtest/gtest.h>

// Linked against the shared library, which finds the configuration that the build put beside it.
TEST(ShippedConfiguration, SuitsAHost)
{
    MurPtr<MurOvinConfiguration> configuration(MurOvinConfiguration::Create());
    try {
        configuration->Read();
    } catch (MurException* exception) {
        ADD_FAILURE() << static_cast<const char*>(MurStringP(exception->GetMessage()));
        exception->Release();
        // After a failed read the checks below would say nothing about the shipped settings.
        return;
    }
    EXPECT_EQ(configuration->GetDelayLoadBehavior(), MurOvinConfiguration::Enable);
    EXPECT_FALSE(configuration->GetDisableDirectLoad());
    EXPECT_EQ(configuration->GetKeepImageFilesOpen(), MurOvinConfiguration::Always);
    EXPECT_EQ(configuration->GetImageCacheStrategy(), MurOvinConfiguration::FIFO);
    EXPECT_GT(configuration->GetImageCacheSize(), 0);
    EXPECT_LE(configuration->GetImageCacheSize(), 32);
    EXPECT_GT(configuration->GetImageCacheTimeout(), 0);
    MurPtr<MurStringCollection> directories(configuration->GetSwapFileDirectories());
    // The directories are joined with semicolons, so a second one would fail the comparison too.
    EXPECT_EQ(directories->ToString(L";").Text(), L"/tmp/");
}
