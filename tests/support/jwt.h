#pragma once
// Access tokens for tests: an unsigned JSON Web Token around a payload.
#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string Base64Url(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(n >> s) & 63];
    }
    if (i + 1 == bytes.size()) {
        uint32_t n = uint8_t(bytes[i]) << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        for (int s = 18; s >= 6; s -= 6) out += alphabet[(n >> s) & 63];
    }
    return out;
}

inline std::string Jwt(std::string_view payload) { return "eyJhbGciOiJIUzI1NiJ9." + Base64Url(payload) + ".c2ln"; }

// A token whose "exp" claim is the given UTC second.
inline std::string JwtExpiringAt(int64_t utcSeconds) {
    return Jwt(R"({"sub":"42","exp":)" + std::to_string(utcSeconds) + "}");
}

}  // namespace testsupport
