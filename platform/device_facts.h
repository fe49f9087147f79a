#pragma once
// Facts about the device the app runs on: the SIM and network country, the
// local time zone, the locale, and a stable device identifier.
//
// Each answer is raw (as the device reports it, any letter case) and empty
// when the device cannot tell; none of them fails. The app normalises them.
//
// Each runtime has one set of facts: DesktopDeviceFacts unless another is
// installed. Tests install FixedDeviceFacts. Main thread only.
#include <filesystem>
#include <memory>
#include <string>

namespace orvistar::platform {

class DeviceFacts {
public:
    virtual ~DeviceFacts() = default;
    virtual std::string SimCountryIso() = 0;
    virtual std::string NetworkCountryIso() = 0;
    // An IANA id ("Asia/Kolkata") or a Windows-style one ("India Standard Time").
    virtual std::string TimeZoneId() = 0;
    // The country of the platform's default locale, where the platform has
    // such a setting apart from the app's locale (phones); else empty.
    virtual std::string DefaultLocaleCountry() = 0;
    // The app's locale as a language tag ("en-IN"); empty when unset.
    virtual std::string CurrentLocaleName() = 0;
    // The platform's current region as a two-letter code.
    virtual std::string CurrentRegion() = 0;
    // Any identifier that stays the same for this installation.
    virtual std::string DeviceId() = 0;
};

DeviceFacts& CurrentDeviceFacts();
void SetDeviceFacts(std::unique_ptr<DeviceFacts> facts);

// The desktop: no SIM (a country given in the environment variable
// ORVISTAR_SIM_COUNTRY stands in for one, and for the network country), the
// local time zone (TZ, else /etc/timezone, else the /etc/localtime link),
// the process locale (LC_ALL, LC_MESSAGES, LANG; "en_IN.UTF-8" reads as
// "en-IN"), and an identifier kept in the file "device-id" of `dataDir`,
// made on first use.
class DesktopDeviceFacts final : public DeviceFacts {
public:
    static constexpr const char* SimCountryVariable = "ORVISTAR_SIM_COUNTRY";
    static constexpr const char* DeviceIdFile = "device-id";

    explicit DesktopDeviceFacts(std::filesystem::path dataDir);

    std::string SimCountryIso() override;
    std::string NetworkCountryIso() override;
    std::string TimeZoneId() override;
    std::string DefaultLocaleCountry() override { return {}; }
    std::string CurrentLocaleName() override;
    std::string CurrentRegion() override;
    std::string DeviceId() override;

    // "en_IN.UTF-8" -> "en-IN"; "C", "POSIX" and "" -> "".
    static std::string LocaleTagFromPosix(std::string_view posixName);
    // "/usr/share/zoneinfo/Asia/Kolkata" or ":Asia/Kolkata" -> "Asia/Kolkata".
    static std::string ZoneIdFromPath(std::string_view path);

private:
    std::filesystem::path dataDir_;
    std::string deviceId_;
};

// Answers exactly what its fields hold.
class FixedDeviceFacts final : public DeviceFacts {
public:
    std::string sim, network, timeZone, defaultLocaleCountry, localeName, region;
    std::string deviceId = "test-device";

    std::string SimCountryIso() override { return sim; }
    std::string NetworkCountryIso() override { return network; }
    std::string TimeZoneId() override { return timeZone; }
    std::string DefaultLocaleCountry() override { return defaultLocaleCountry; }
    std::string CurrentLocaleName() override { return localeName; }
    std::string CurrentRegion() override { return region; }
    std::string DeviceId() override { return deviceId; }
};

}  // namespace orvistar::platform
