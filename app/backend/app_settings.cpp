/*
 * Resolves a handful of web addresses once per Runtime and hands them out by reference. The first
 * access builds SettingsState, whose initialisers read the environment, so later changes to the
 * variables have no effect. Only the primary address can be replaced afterwards, in memory.
 */
#include "app/backend/app_settings.h"

#include <cctype>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "platform/url_opener.h"

namespace orvistar {
namespace {

using engine::Trim;

// An unset or blank variable gives the fallback silently; text that is not a web address gives it
// with a warning. An accepted value is returned trimmed.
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
    std::string legalPagesUrl = FromEnvironment(AppSettings::LegalPagesUrlVariable, AppSettings::DefaultLegalPagesUrl);
    std::string contactPageUrl =
        FromEnvironment(AppSettings::ContactPageUrlVariable, AppSettings::DefaultContactPageUrl);
};

SettingsState& State() { return engine::Runtime::Current().State<SettingsState>(); }

}  // namespace

bool AppSettings::IsWebAddress(std::string_view url) { return platform::UrlOpener::IsWebAddress(Trim(url)); }

const std::string& AppSettings::PrimaryUrl() { return State().primaryUrl; }

// The check comes before the write, so refused text leaves the old address in place. References
// obtained from PrimaryUrl see the new text.
bool AppSettings::SetPrimaryUrl(std::string_view url) {
    if (!IsWebAddress(url)) return false;
    State().primaryUrl = std::string(Trim(url));
    return true;
}

const std::string& AppSettings::ShareApkLink() { return State().shareApkLink; }

const std::string& AppSettings::PaymentUrl() { return State().paymentUrl; }

const std::string& AppSettings::LegalPagesUrl() { return State().legalPagesUrl; }

const std::string& AppSettings::ContactPageUrl() { return State().contactPageUrl; }

}  // namespace orvistar
