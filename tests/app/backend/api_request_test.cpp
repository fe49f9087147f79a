/*
 * Feeds PictureOf ready-made replies, so no request is sent, and checks both its result and its
 * log: a PNG body gives a texture and no error, a 404 or a non-image body gives null and one
 * error.
 */
#include "app/backend/api_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/graphics/texture.h"
#include "engine/render/image_io.h"

using namespace engine;

namespace {

std::string TwoPixelPng() {
    // The test expects this width of 2 in the decoded texture, so change both together.
    const auto bytes = EncodeToPNG(Texture(2, 1, 0xFFFFFFFFu));
    return std::string(bytes.begin(), bytes.end());
}

struct PictureCase {
    const char* what;
    http::Response reply;
    bool picture;
    const char* logged;  // the error line's text; empty: none
};

TEST(ApiPicture, AReplyGivesItsPictureOrNullWithOneErrorSayingWhy) {
    for (const auto& c : std::vector<PictureCase>{
             {"a picture", http::MakeReply(200, TwoPixelPng()), true, ""},
             {"a refused request", http::MakeReply(404, "missing"), false, "Pic failed: HTTP/1.1 404 Not Found"},
             {"bytes that are no picture", http::MakeReply(200, "<html>"), false, "Pic unreadable: "},
         }) {
        LogCapture log;
        auto texture = orvistar::api::PictureOf(c.reply, "Pic", "Pic failed: ");
        EXPECT_EQ(texture != nullptr, c.picture) << c.what;
        if (texture) {
            EXPECT_EQ(texture->width(), 2) << c.what;
        }
        int errors = 0;
        for (const auto& e : log.entries()) errors += e.level == LogLevel::Error;
        // An empty text starts with its terminator, 0, so that case must log no error at all.
        EXPECT_EQ(errors, *c.logged ? 1 : 0) << c.what;
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(LogLevel::Error, c.logged)) << c.what;
        }
    }
}

}  // namespace
