#pragma once
// The support panel: how to reach support. The first opening builds the
// whole content in code into the scene's empty panel: an introduction, a
// card with the player id and a copy button, a contact card whose button
// opens a prepared mail to the support address, five common questions with
// their answers and a footer. Each opening refreshes the player-id line
// (preference "PID"). The optional web view is only ever hidden; the back
// key closes the panel while it is shown.
//
// The mail's subject and body are percent-encoded in UTF-8 with blanks as
// %20 (a "+" would reach the player as a plus sign). Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/graphics/texture.h"
#include "engine/ui/graphic.h"

namespace orvistar::platform {
class WebView;
}

namespace orvistar {

class SupportChatManager : public engine::Component {
public:
    static constexpr std::string_view DefaultSupportEmail = "support@orvistar.test";
    static constexpr std::string_view Subject = "Zandoro Support";
    static constexpr std::string_view NotSignedIn = "Player ID: (Not signed in)";
    static constexpr engine::Color PanelColour{2 / 255.f, 30 / 255.f, 21 / 255.f, 1};
    static constexpr engine::Color CardColour{0.016f, 0.165f, 0.114f, 1};
    static constexpr engine::Color ButtonFill{0.122f, 0.54f, 0.3f, 1};

    std::string supportEmail{DefaultSupportEmail};
    engine::Ref<engine::GameObject> supportPanel;
    std::shared_ptr<platform::WebView> supportWebView;
    std::shared_ptr<engine::Sprite> buttonSprite;
    engine::Ref<engine::GameObject> nativeRoot;
    engine::Ref<engine::Text> playerIdBannerText;
    std::string cachedFont;
    std::shared_ptr<engine::Sprite> cachedButtonSprite;

    void OpenSupportChat();
    void CloseSupportChat();
    void CopyPlayerId();
    void OpenMail();

    // The prepared mail for a player id.
    std::string MailLink(std::string_view playerId) const;
    // Percent-encoding of a mail field: UTF-8, blanks as %20.
    static std::string EscapeMailField(std::string_view text);

    void Awake() override;
    void Update() override;

private:
    void BuildContent();
    void RefreshPlayerId();
    void FindFontAndButtonSprite();
};

}  // namespace orvistar
