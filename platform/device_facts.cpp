/*
 * Answers questions about the device from environment variables, system files and one file in the
 * data folder. One facts object is held per runtime and is built on first request unless another
 * was installed. Zone and locale are read afresh on each call, while the device id is kept in
 * memory once known. The region is cut from the locale tag and so follows the same variables.
 */
#include "platform/device_facts.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string_view>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace orvistar::platform {

namespace fs = std::filesystem;

namespace {

struct DeviceFactsHolder {
    std::unique_ptr<DeviceFacts> facts;
};

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Accepts just the form DeviceId writes, 32 lower-case hex digits; with anything else in the file,
// DeviceId makes a new id.
bool IsHex(const std::string& text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace

DeviceFacts& CurrentDeviceFacts() {
    auto& holder = engine::Runtime::Current().State<DeviceFactsHolder>();
    if (!holder.facts) holder.facts = std::make_unique<DesktopDeviceFacts>(engine::Runtime::Current().dataDir());
    return *holder.facts;
}

void SetDeviceFacts(std::unique_ptr<DeviceFacts> facts) {
    // Destroys the previous facts, so references from CurrentDeviceFacts must not be kept across
    // this call. After a null, the next request builds the desktop facts again.
    engine::Runtime::Current().State<DeviceFactsHolder>().facts = std::move(facts);
}

DesktopDeviceFacts::DesktopDeviceFacts(fs::path dataDir) : dataDir_(std::move(dataDir)) {}

std::string DesktopDeviceFacts::SimCountryIso() { return Env(SimCountryVariable); }

std::string DesktopDeviceFacts::NetworkCountryIso() { return Env(SimCountryVariable); }

std::string DesktopDeviceFacts::ZoneIdFromPath(std::string_view path) {
    if (!path.empty() && path.front() == ':') path.remove_prefix(1);
    constexpr std::string_view kMarker = "zoneinfo/";
    // A path without the marker is returned whole, so a plain "Asia/Kolkata" passes through.
    if (auto at = path.rfind(kMarker); at != std::string_view::npos) path.remove_prefix(at + kMarker.size());
    return std::string(path);
}

std::string DesktopDeviceFacts::TimeZoneId() {
    if (std::string tz = Env("TZ"); !tz.empty()) return ZoneIdFromPath(tz);
    if (std::string id = FirstLine("/etc/timezone"); !id.empty()) return id;
    std::error_code ec;
    fs::path target = fs::read_symlink("/etc/localtime", ec);
    // Reading fails when the path is a regular file instead of a link, and the zone is then
    // unknown.
    if (ec) return {};
    return ZoneIdFromPath(target.string());
}

std::string DesktopDeviceFacts::LocaleTagFromPosix(std::string_view name) {
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return {};
    std::string tag(name);
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag;
}

std::string DesktopDeviceFacts::CurrentLocaleName() {
    // The first non-empty variable decides even if it maps to nothing: LC_ALL=C with LANG=en_IN
    // gives "".
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (std::string value = Env(variable); !value.empty()) return LocaleTagFromPosix(value);
    return {};
}

std::string DesktopDeviceFacts::CurrentRegion() {
    const std::string tag = CurrentLocaleName();
    const auto dash = tag.find('-');
    return dash == std::string::npos ? std::string() : tag.substr(dash + 1, 2);
}

std::string DesktopDeviceFacts::DeviceId() {
    if (!deviceId_.empty()) return deviceId_;
    const fs::path file = dataDir_ / DeviceIdFile;
    if (std::string stored = FirstLine(file); IsHex(stored)) return deviceId_ = stored;
    std::random_device random;
    std::string id;
    constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) id += kHex[random() % 16];
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    std::ofstream out(file, std::ios::trunc);
    // A failed write is only logged; the id still serves this object from memory.
    if (!(out << id << '\n')) engine::LogWarning("Device id could not be stored in " + file.string());
    return deviceId_ = id;
}

}  // namespace orvistar::platform
