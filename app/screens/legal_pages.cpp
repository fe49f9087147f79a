/*
 * Builds a legal page's address, requests it and shows the body or the error text. AccountId()
 * hands out a reference into the runtime's state, so a value assigned there is used by the next
 * PageUrl call.
 */
#include "app/screens/legal_pages.h"

#include "app/backend/api_request.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/http/operation.h"

namespace orvistar {

namespace http = engine::http;

namespace {
struct LegalSettings {
    std::string accountId{LegalPageWindow::DefaultAccountId};
};
}  // namespace

std::string& LegalPageWindow::AccountId() { return engine::Runtime::Current().State<LegalSettings>().accountId; }

std::string LegalPageWindow::PageUrl(std::string_view path) {
    return api::Url(path) + "?player_id=" + http::EscapeQuery(AccountId());
}

void LegalPageWindow::Start() { StartCoroutine(Fetch()); }

engine::Routine LegalPageWindow::Fetch() {
    const std::string url = PageUrl(path_);
    engine::Log("Full Url to control : " + url);
    // A time-out, so a page that never answers still ends in the error text.
    http::Response reply = co_await http::Send(api::WithTimeout(http::Request::Get(url), TimeoutSeconds));
    // Asked for after the wait, because the text may have gone while the request was running; the
    // reply is then dropped.
    auto* text = PageText();
    if (!text) co_return;
    text->SetText(api::Succeeded(reply) ? reply.body : std::string(ErrorText));
}

}  // namespace orvistar
