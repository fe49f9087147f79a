#pragma once
// Small helpers the deposit and withdrawal screens share.
#include <string>
#include <string_view>
#include <utility>

#include "engine/core/object.h"
#include "engine/http/http.h"
#include "engine/json/json.h"
#include "engine/ui/graphic.h"

namespace orvistar::deposit {

// A transaction id as the gateway writes them (letters, digits, "-", "_",
// "."; at most 128): anything else from a link or page is not used.
inline bool PlausibleTransactionId(std::string_view id) {
    if (id.empty() || id.size() > 128) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return true;
}

// An address without its query, for the log: a payment page's query may
// carry the gateway's session.
inline std::string WithoutQuery(std::string_view url) { return std::string(url.substr(0, url.find_first_of("?#"))); }

// Writes `message` into an alert window's text, shows the window and logs
// the message.
void ShowAlert(const engine::Ref<engine::GameObject>& window, const engine::Ref<engine::Text>& text,
               const std::string& message);

inline std::string ErrorText(const engine::http::Response& r) {
    return r.error.empty() ? std::string(engine::http::ToString(r.result)) : r.error;
}

inline bool IsTrue(const engine::json::Value& v) { return v.IsBool() && v.AsBool(); }

// The message of a refused or failed gateway reply: "vantrix_response"
// "message", else "message", else `fallback`.
std::string GatewayMessage(const std::string& body, std::string_view fallback);

// The payment base address: `setting` without its trailing "/"; the current
// back-end's base while the setting is empty or names the default host.
std::string PaymentBase(std::string_view setting);

// The host of an http(s) address, lower-cased; "" for anything else.
std::string HostOf(std::string_view url);
// The path of an address, without query or fragment.
std::string PathOf(std::string_view url);

}  // namespace orvistar::deposit
