#pragma once
// The privacy-policy and terms-and-conditions windows: each fetches its page
// as plain text from the back-end once, when the window first starts, and
// writes the reply into its text, or "There is an error, please try
// again!" on any failure. The request names the fixed account id of the
// legal pages (a setting), never the player's own id. Main thread only.
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class LegalPageWindow : public engine::Component {
public:
    static constexpr std::string_view ErrorText = "There is an error, please try again!";
    static constexpr std::string_view DefaultAccountId = "5D0F3E81B6C27A94";
    static constexpr int TimeoutSeconds = 20;

    // The account id both pages are asked for.
    static std::string& AccountId();
    // The page's address on the current base address.
    static std::string PageUrl(std::string_view path);

    void Start() override;

protected:
    explicit LegalPageWindow(std::string_view path) : path_(path) {}
    virtual engine::Text* PageText() const = 0;

private:
    engine::Routine Fetch();
    std::string_view path_;
};

class PrivacyPolicyWindowController : public LegalPageWindow {
public:
    static constexpr std::string_view Path = "privacy-policy.php";
    engine::Ref<engine::Text> privacyText;
    PrivacyPolicyWindowController() : LegalPageWindow(Path) {}

protected:
    engine::Text* PageText() const override { return privacyText.get(); }
};

class TermsConditions : public LegalPageWindow {
public:
    static constexpr std::string_view Path = "terms-conditions.php";
    engine::Ref<engine::Text> termsText;
    TermsConditions() : LegalPageWindow(Path) {}

protected:
    engine::Text* PageText() const override { return termsText.get(); }
};

}  // namespace orvistar
