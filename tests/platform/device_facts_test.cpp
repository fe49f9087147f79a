// The desktop's device facts: the SIM stand-in, the time zone and locale
// readings, and the stable device identifier.
#include "platform/device_facts.h"

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace orvistar::platform {
namespace {

TEST(DesktopDeviceFacts, ReadsPosixLocaleNamesAsLanguageTags) {
    EXPECT_EQ(DesktopDeviceFacts::LocaleTagFromPosix("en_IN.UTF-8"), "en-IN");
    // The codeset after the dot and the modifier after "@" are dropped and the underscore becomes
    // a hyphen, so "sr_RS@latin" gives "sr-RS" and the script hint is lost.
    EXPECT_EQ(DesktopDeviceFacts::LocaleTagFromPosix("sr_RS@latin"), "sr-RS");
    EXPECT_EQ(DesktopDeviceFacts::LocaleTagFromPosix("de"), "de");
    // "C" and "POSIX" name no language, so the answer is an empty string, with or without a
    // codeset suffix.
    EXPECT_EQ(DesktopDeviceFacts::LocaleTagFromPosix("C.UTF-8"), "");
    EXPECT_EQ(DesktopDeviceFacts::LocaleTagFromPosix("POSIX"), "");
    EXPECT_EQ(DesktopDeviceFacts::ZoneIdFromPath("/usr/share/zoneinfo/Asia/Kolkata"), "Asia/Kolkata");
    // POSIX allows a leading colon in TZ; it is stripped here, as is the zoneinfo directory above.
    EXPECT_EQ(DesktopDeviceFacts::ZoneIdFromPath(":Asia/Dhaka"), "Asia/Dhaka");
    EXPECT_EQ(DesktopDeviceFacts::ZoneIdFromPath("Europe/Paris"), "Europe/Paris");
}

TEST(DesktopDeviceFacts, HasNoSimUnlessTheSettingGivesACountry) {
    testsupport::Harness h;
    DesktopDeviceFacts facts(h.runtime().dataDir());
    ::unsetenv(DesktopDeviceFacts::SimCountryVariable);
    EXPECT_EQ(facts.SimCountryIso(), "");
    EXPECT_EQ(facts.NetworkCountryIso(), "");
    ::setenv(DesktopDeviceFacts::SimCountryVariable, "ke", 1);
    // The object was built before the variable was set, so the country has to be read at the time
    // of the call. The variable belongs to the whole process and is cleared again for later tests.
    EXPECT_EQ(facts.SimCountryIso(), "ke");
    ::unsetenv(DesktopDeviceFacts::SimCountryVariable);
}

TEST(DesktopDeviceFacts, ReadsTimeZoneAndLocaleFromTheEnvironment) {
    testsupport::Harness h;
    DesktopDeviceFacts facts(h.runtime().dataDir());
    ::setenv("TZ", ":Asia/Kathmandu", 1);
    ::setenv("LC_ALL", "ne_NP.UTF-8", 1);
    EXPECT_EQ(facts.TimeZoneId(), "Asia/Kathmandu");
    EXPECT_EQ(facts.CurrentLocaleName(), "ne-NP");
    EXPECT_EQ(facts.CurrentRegion(), "NP");
    ::unsetenv("TZ");
    ::unsetenv("LC_ALL");
}

TEST(DesktopDeviceFacts, KeepsOneDeviceIdPerDataFolder) {
    testsupport::Harness h;
    const auto dir = h.runtime().dataDir();
    // This object is gone after the statement, so the equal id below cannot rest on anything held
    // in the instance.
    const std::string first = DesktopDeviceFacts(dir).DeviceId();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(DesktopDeviceFacts(dir).DeviceId(), first);
    EXPECT_TRUE(std::filesystem::exists(dir / DesktopDeviceFacts::DeviceIdFile));
}

}  // namespace
}  // namespace orvistar::platform
