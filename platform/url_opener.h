#pragma once
// Opens an address outside the app, in the system browser. Only http and
// https addresses are opened; anything else is refused (false, logged), so
// an address from a reply can never start another kind of handler. App
// addresses and prepared mails have calls of their own.
//
// Each runtime has one opener: a DesktopUrlOpener (xdg-open) unless another
// is installed. Tests install a RecordingUrlOpener. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvistar::platform {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the address was refused or could not be handed over.
    virtual bool Open(const std::string& url) = 0;
    // Hands an address of another app's scheme (a payment app) to the app
    // registered for it. The caller checks the scheme against its own list;
    // addresses with blanks or control characters and the schemes that
    // reach local files or run code (file, javascript, data) are refused.
    virtual bool OpenApp(const std::string& url) = 0;
    // Hands a prepared mail ("mailto:" address with its query) to the mail
    // app. Only mailto addresses without blanks or control characters.
    virtual bool OpenMail(const std::string& url) = 0;
    static bool IsAppAddress(std::string_view url);
    static bool IsMailAddress(std::string_view url);
    // http:// or https:// (any letter case) with a host and no blank or
    // control character.
    static bool IsWebAddress(std::string_view url);
};

UrlOpener& CurrentUrlOpener();
void SetUrlOpener(std::unique_ptr<UrlOpener> opener);

class DesktopUrlOpener final : public UrlOpener {
public:
    bool Open(const std::string& url) override;
    bool OpenApp(const std::string& url) override;
    bool OpenMail(const std::string& url) override;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    static RecordingUrlOpener* Install();
    std::vector<std::string> opened;  // the addresses opened, refused ones left out
    std::vector<std::string> apps;  // the app addresses handed over
    std::vector<std::string> mails;  // the mail addresses handed over
    // Runs for each address opened (a test's stand-in for the browser).
    std::function<void(const std::string&)> onOpen;
    bool Open(const std::string& url) override;
    bool OpenApp(const std::string& url) override;
    bool OpenMail(const std::string& url) override;
};

}  // namespace orvistar::platform
