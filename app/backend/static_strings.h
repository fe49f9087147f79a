#pragma once
// Process-wide constants shared by every subsystem: the accessor of the
// current back-end base address, the application id, share texts, settings
// key names, the relay keep-alive and the older menu's entry-fee choices.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvistar {

struct StaticStrings {
    // The current back-end base address, always ending with "/".
    static const std::string& baseURL();

    static constexpr std::string_view AndroidPackageName = "com.ludo.quennafel";
    static constexpr std::string_view ShareScreenShotText =
        "I finished game in Tobrisk. It's my score :-) Join me and download Tobrisk:";
    // The app's download page (a setting, AppSettings::ShareApkLink).
    static const std::string& ShareApkLink();
    static constexpr int32_t photonDisconnectTimeoutLong = 180;
    static constexpr std::string_view SoundsKey = "EnableSounds";
    static constexpr std::string_view MusicKey = "EnableSounds";
    static constexpr bool hideCoinsTabInShop = false;
    static constexpr bool isFourPlayerModeEnabled = true;
    // Entry-fee choices of the older menu's private-room lists; {5, 10, 15, 20}
    // at start, replaced whole by that menu's player-details reply.
    static std::vector<int32_t>& bidValues();
    // The older pay-now web view's default page (a setting, AppSettings::PaymentUrl).
    static const std::string& paymentURl();
};

}  // namespace orvistar
