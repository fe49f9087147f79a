#include "app/backend/app_settings.h"

#include <cctype>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace orvistar {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::string FromEnvironment(const char* variable, std::string_view fallback) {
    const char* value = std::getenv(variable);
    if (!value || Trim(value).empty()) return std::string(fallback);
    if (!AppSettings::IsWebAddress(value)) {
        engine::LogWarning(std::string("[API] ") + variable + " is not an http(s) address; using " +
                           std::string(fallback));
        return std::string(fallback);
    }
    return std::string(Trim(value));
}

struct SettingsState {
    std::string primaryUrl = FromEnvironment(AppSettings::PrimaryUrlVariable, AppSettings::DefaultPrimaryUrl);
    std::string shareApkLink = FromEnvironment(AppSettings::ShareApkLinkVariable, AppSettings::DefaultShareApkLink);
    std::string paymentUrl = FromEnvironment(AppSettings::PaymentUrlVariable, AppSettings::DefaultPaymentUrl);
};

SettingsState& State() { return engine::Runtime::Current().State<SettingsState>(); }

}  // namespace

bool AppSettings::IsWebAddress(std::string_view url) {
    url = Trim(url);
    std::string_view rest;
    if (StartsWithNoCase(url, "https://"))
        rest = url.substr(8);
    else if (StartsWithNoCase(url, "http://"))
        rest = url.substr(7);
    else
        return false;
    return !rest.empty() && rest.front() != '/' && rest.front() != ':' && rest.front() != '?' && rest.front() != '#';
}

const std::string& AppSettings::PrimaryUrl() { return State().primaryUrl; }

bool AppSettings::SetPrimaryUrl(std::string_view url) {
    if (!IsWebAddress(url)) return false;
    State().primaryUrl = std::string(Trim(url));
    return true;
}

const std::string& AppSettings::ShareApkLink() { return State().shareApkLink; }

const std::string& AppSettings::PaymentUrl() { return State().paymentUrl; }

}  // namespace orvistar
