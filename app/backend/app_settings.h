#pragma once
// Settings of the build that an installation may override: the back-end
// address the app starts from and the outside pages it links to.
//
// Each value comes from its environment variable when that holds a usable
// http(s) address, else from the built-in default. main() may replace the
// back-end address (command-line option --api) before the engine boots; the
// address holder reads it when it is first used.
#include <string>
#include <string_view>

namespace orvistar {

class AppSettings {
public:
    static constexpr std::string_view DefaultPrimaryUrl = "http://127.0.0.1:8080/";
    static constexpr std::string_view DefaultShareApkLink = "http://127.0.0.1:8080/download";
    static constexpr std::string_view DefaultPaymentUrl = "http://127.0.0.1:8080";
    static constexpr std::string_view DefaultLegalPagesUrl = "http://127.0.0.1:8080/";
    static constexpr std::string_view DefaultContactPageUrl = "http://127.0.0.1:8080/contact";

    static constexpr const char* PrimaryUrlVariable = "ORVISTAR_API_URL";
    static constexpr const char* ShareApkLinkVariable = "ORVISTAR_SHARE_APK_LINK";
    static constexpr const char* PaymentUrlVariable = "ORVISTAR_PAYMENT_URL";
    static constexpr const char* LegalPagesUrlVariable = "ORVISTAR_LEGAL_PAGES_URL";
    static constexpr const char* ContactPageUrlVariable = "ORVISTAR_CONTACT_PAGE_URL";

    // The seed back-end base address.
    static const std::string& PrimaryUrl();
    // Replaces the seed address; false (and nothing changes) when the text is
    // not an http or https address with a host. Call before the engine boots.
    static bool SetPrimaryUrl(std::string_view url);

    // The app's download page, shared with private-room codes.
    static const std::string& ShareApkLink();
    // The default page of the older pay-now web view.
    static const std::string& PaymentUrl();
    // The web host of the legal pages (the sign-in screen's terms page).
    static const std::string& LegalPagesUrl();
    // The contact page Home opens in the in-app browser.
    static const std::string& ContactPageUrl();

    // An http:// or https:// address (any letter case) with a non-empty host,
    // after trimming surrounding blanks.
    static bool IsWebAddress(std::string_view url);
};

}  // namespace orvistar
