#pragma once
// Links under the app's URL scheme ("orvistar4u://..."): the link that
// launched or last activated the app, and an event when one activates the
// running app. On the desktop a link arrives as the app's command-line
// argument (as a URL-scheme handler passes it) and goes through Activate;
// tests call Activate the same way. Main thread only.
#include <functional>
#include <string>
#include <string_view>

namespace orvistar::platform {

class DeepLinks {
public:
    static constexpr std::string_view Scheme = "orvistar4u";

    using Handler = std::function<void(const std::string& url)>;

    // The link that launched or last activated the app; "" when none.
    static const std::string& CurrentLink();
    // A link under the app's scheme (any letter case), without blanks or
    // control characters.
    static bool IsAppLink(std::string_view url);
    // Makes the link current and raises the event; anything that is not an
    // app link is ignored (false).
    static bool Activate(std::string url);

    // Handlers run in the order added; the id removes one.
    static int Subscribe(Handler handler);
    static void Unsubscribe(int id);
};

}  // namespace orvistar::platform
