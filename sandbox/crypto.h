#pragma once
// Token and password primitives of the sandbox, on OpenSSL's libcrypto.
#include <string>
#include <string_view>

namespace sandbox {

std::string RandomHex(int bytes);
std::string Base64Url(std::string_view data);
// Empty and false when `text` is not base64url.
bool FromBase64Url(std::string_view text, std::string& out);
std::string HmacSha256(std::string_view key, std::string_view data);
// "salt$hash", PBKDF2-HMAC-SHA256.
std::string HashPassword(std::string_view password);
bool CheckPassword(std::string_view password, std::string_view stored);
// Equal without an early exit.
bool SameText(std::string_view a, std::string_view b);

}  // namespace sandbox
