/*
 * Checks addresses by kind (web, app, mail) and hands those that pass to xdg-open, or in the
 * recording opener to lists a test can read. Both openers share the same static checks, so a test
 * sees the same addresses accepted and refused as the desktop does. The opener in use is kept in
 * the current runtime's state and made on first request.
 */
#include "platform/url_opener.h"

#include <cctype>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "platform/share_sheet.h"

namespace orvistar::platform {

namespace {

struct OpenerHolder {
    std::unique_ptr<UrlOpener> opener;
};

bool Refused(const std::string& url) {
    if (UrlOpener::IsWebAddress(url)) return false;
    engine::LogWarning("Not a web address, not opened: " + url);
    return true;
}

}  // namespace

bool UrlOpener::IsWebAddress(std::string_view url) {
    std::string_view rest;
    if (engine::StartsWithIgnoreCase(url, "https://"))
        rest = url.substr(8);
    else if (engine::StartsWithIgnoreCase(url, "http://"))
        rest = url.substr(7);
    else
        return false;
    // The cast matters where char is signed: bytes of non-ASCII letters would be negative there
    // and count as control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return !rest.empty() && rest.front() != '/' && rest.front() != ':' && rest.front() != '?' && rest.front() != '#';
}

bool UrlOpener::IsAppAddress(std::string_view url) {
    const auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    // The scheme is everything before the first "://", so a stray colon or slash in it fails the
    // character check below. Lower case makes the comparison with the refused names ignore letter
    // case.
    const std::string scheme = engine::ToLower(url.substr(0, colon));
    for (char c : scheme)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
    return scheme != "file" && scheme != "javascript" && scheme != "data";
}

bool UrlOpener::IsMailAddress(std::string_view url) {
    // "mailto:" is 7 characters long, so a size of 7 means that nothing follows it.
    if (!engine::StartsWithIgnoreCase(url, "mailto:") || url.size() == 7) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return true;
}

UrlOpener& CurrentUrlOpener() {
    auto& holder = engine::Runtime::Current().State<OpenerHolder>();
    if (!holder.opener) holder.opener = std::make_unique<DesktopUrlOpener>();
    return *holder.opener;
}

void SetUrlOpener(std::unique_ptr<UrlOpener> opener) {
    engine::Runtime::Current().State<OpenerHolder>().opener = std::move(opener);
}

bool DesktopUrlOpener::Open(const std::string& url) {
    if (Refused(url)) return false;
    std::string error;
    // True means xdg-open was started, not that a page appeared.
    if (SpawnDetached({"xdg-open", url}, &error)) return true;
    engine::LogWarning("Could not open " + url + ": " + error);
    return false;
}

bool DesktopUrlOpener::OpenApp(const std::string& url) {
    if (!IsAppAddress(url)) {
        engine::LogWarning("Not an app address, not opened");
        return false;
    }
    std::string error;
    if (SpawnDetached({"xdg-open", url}, &error)) return true;
    engine::LogWarning("Could not hand the address to an app: " + error);
    return false;
}

bool DesktopUrlOpener::OpenMail(const std::string& url) {
    if (!IsMailAddress(url)) {
        engine::LogWarning("Not a mail address, not opened");
        return false;
    }
    std::string error;
    if (SpawnDetached({"xdg-open", url}, &error)) return true;
    engine::LogWarning("Could not hand the mail to a mail app: " + error);
    return false;
}

// The runtime owns the opener; the pointer is good until another one is installed.
RecordingUrlOpener* RecordingUrlOpener::Install() {
    auto opener = std::make_unique<RecordingUrlOpener>();
    auto* raw = opener.get();
    SetUrlOpener(std::move(opener));
    return raw;
}

bool RecordingUrlOpener::Open(const std::string& url) {
    if (Refused(url)) return false;
    opened.push_back(url);
    // Runs after the address is recorded, so the callback already finds it in opened.
    if (onOpen) onOpen(url);
    return true;
}

bool RecordingUrlOpener::OpenApp(const std::string& url) {
    if (!IsAppAddress(url)) return false;
    apps.push_back(url);
    return true;
}

bool RecordingUrlOpener::OpenMail(const std::string& url) {
    if (!IsMailAddress(url)) return false;
    mails.push_back(url);
    return true;
}

}  // namespace orvistar::platform
