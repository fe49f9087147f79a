/*
 * Runs the tournament screen: a list by status, a details window with its players, and joining for
 * a fee. A tab starts GetTournamentList, whose rows FillRow completes and wires to
 * ShowConfirmDialog or ViewDetails. The confirm dialog's texts carry the id and fee to
 * JoinTournamentNow, which checks the balance before JoinTournament sends the request and reloads
 * the list. Start times are local wall-clock seconds, compared with the local clock by
 * UpdateCountdown. The start times are also kept, so OnEnable can restart countdowns that stopped
 * when the screen closed.
 */
#include "app/lobby/tournament_controller.h"

#include <cmath>
#include <utility>
#include <vector>

#include "app/backend/api_request.h"
#include "app/backend/progress_bar.h"
#include "app/lobby/lobby_values.h"
#include "app/lobby/ludo_contest.h"
#include "app/lobby/my_extension.h"
#include "app/ludo/game_manager.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "platform/local_clock.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;
using engine::Log;
using engine::LogError;
using engine::Prefs;

namespace {

// Null at whichever step is missing, so a row template may leave out any label.
engine::Text* TextIn(GameObject* row, std::string_view child) {
    auto* go = row ? row->FindChild(child) : nullptr;
    return go ? go->GetComponentInChildren<engine::Text>(true) : nullptr;
}

void SetTextIn(GameObject* row, std::string_view child, std::string text) {
    if (auto* t = TextIn(row, child)) t->SetText(std::move(text));
}

bool Whole(const json::Value& node, int& out) { return ParseContestInt(node.AsString(), out); }

// The stored session token goes with the requests that move money, so the
// back-end can tell the player is the one signed in.
http::Request WithSession(http::Request request) {
    const std::string token = Prefs::GetString("JWT", "");
    // Without a stored token the request goes out unchanged, with no bearer header.
    return token.empty() ? request : api::WithBearer(std::move(request), token);
}

// ---- local dates ----

bool Digits(std::string_view text, int maxLength, int& out) {
    // The length limit also keeps the sum within int: callers pass at most 4, so the largest
    // result is 9999. Signs and blanks are refused.
    if (text.empty() || static_cast<int>(text.size()) > maxLength) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

// Empty parts are kept, so "10::30" gives three parts and Digits then refuses the middle one. The
// parts are views into the caller's text and must not outlive it.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Division rounds toward zero, so a negative year is shifted first: year -1 gives era -1, not
    // 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // March is month 0 here: April 1 gives (153 + 2) / 5 = 31, the days of March.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Check with 1970-01-01: y is 1969, era 4, yoe 369, doy 306 and doe 135080, so 584388 + 135080
    // - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The month must already be 1 to 12, since it indexes the table. 2000 is a leap year, 1900 is not.
int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

// Gives seconds since 1970-01-01 on the local wall clock, with no time zone applied, so the result
// may only be compared with local seconds. Accepts "2024-05-03 18:30" and "03/05/2024 06:30 PM"
// alike. Fractions of a second and zone suffixes are refused rather than ignored.
std::optional<double> ParseLocalDateTime(std::string_view text) {
    text = engine::Trim(text);
    // A date with nothing after it counts as midnight.
    const auto split = text.find_first_of(" T");
    const std::string_view date = text.substr(0, split);
    std::string_view time = split == std::string_view::npos ? std::string_view() : engine::Trim(text.substr(split + 1));

    // One separator serves the whole date; "2024/05-03" splits into two fields and is refused.
    const char dateSeparator = date.find('/') != std::string_view::npos ? '/' : '-';
    const auto fields = Split(date, dateSeparator);
    if (fields.size() != 3) return std::nullopt;
    int a = 0, b = 0, c = 0, year = 0, month = 0, day = 0;
    if (!Digits(fields[0], 4, a) || !Digits(fields[1], 2, b) || !Digits(fields[2], 4, c)) return std::nullopt;
    // The four-digit field is the year and decides the order; the middle field is the month either
    // way, so "03/05/2024" is 3 May. "24-05-03" has no such field and is refused.
    if (fields[0].size() == 4 && fields[2].size() <= 2) {
        year = a, month = b, day = c;
    } else if (fields[2].size() == 4 && fields[0].size() <= 2) {
        day = a, month = b, year = c;
    } else {
        return std::nullopt;
    }
    // The month is tested first because DaysInMonth uses it as an index.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    if (!time.empty()) {
        int half = 0;  // 1 AM, 2 PM
        if (time.size() >= 2) {
            const std::string suffix = engine::ToLower(time.substr(time.size() - 2));
            if (suffix == "am" || suffix == "pm") {
                half = suffix == "am" ? 1 : 2;
                // The trim drops the blank in "6:30 PM", which Digits would otherwise refuse in
                // the minutes.
                time = engine::Trim(time.substr(0, time.size() - 2));
            }
        }
        const auto parts = Split(time, ':');
        if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
        if (!Digits(parts[0], 2, hour) || !Digits(parts[1], 2, minute) ||
            (parts.size() == 3 && !Digits(parts[2], 2, second)))
            return std::nullopt;
        if (half != 0) {
            if (hour < 1 || hour > 12) return std::nullopt;
            // 12 wraps to 0 before the half day is added: 12 AM is 0, 12 PM is 12 and 6 PM is 18.
            hour = hour % 12 + (half == 2 ? 12 : 0);
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    }
    return static_cast<double>(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
}

// 90061 seconds give "01 days 01 hours 01 min 01 secs". "Started" is exact text that ViewDetails
// compares with, so the two must change together.
std::string TournamentController::CountdownText(double secondsLeft) {
    // Written as a negation so that a value that is not a number also counts as started.
    if (!(secondsLeft > 0)) return "Started";
    const auto whole = static_cast<std::int64_t>(std::floor(secondsLeft));
    const std::int64_t parts[] = {whole / 86400, whole % 86400 / 3600, whole % 3600 / 60, whole % 60};
    static constexpr const char* kUnits[] = {" days ", " hours ", " min ", " secs"};
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Zero parts are left out: 3605 seconds read "01 hours 05 secs".
        if (parts[i] <= 0) continue;
        if (parts[i] < 10) text += '0';
        text += std::to_string(parts[i]) + kUnits[i];
    }
    // Reached with less than one second left, for example 0.5, which is rounded down to 0 but has
    // not started yet.
    if (text.empty()) return "0 secs";
    return std::string(engine::Trim(text));
}

// Rounds toward zero, so 2 of 3 places is 66. No places gives 0 instead of a division by zero, and
// more players than places gives more than 100.
int TournamentController::FillPercent(std::int64_t joined, std::int64_t places) {
    if (places == 0) return 0;
    return static_cast<int>(std::trunc(static_cast<double>(joined) * 100.0 / static_cast<double>(places)));
}

// ---------------------------------------------------------------- list

void TournamentController::Start() { LoadList(UpcomingStatus); }

void TournamentController::Upcoming() { LoadList(UpcomingStatus); }
void TournamentController::Live() { LoadList(LiveStatus); }
void TournamentController::Completed() { LoadList(CompletedStatus); }

void TournamentController::LoadList(int status) {
    // A reply for another tab would add its rows to this one's.
    if (list_.IsRunning()) StopCoroutine(list_);
    // Noted before the active check, so a tab chosen while the screen is hidden is loaded by
    // OnEnable when it is shown again.
    listStatus_ = status;
    listAnswered_ = false;
    if (!gameObject()->activeInHierarchy()) return;
    list_ = StartCoroutine(GetTournamentList(status));
}

engine::Routine TournamentController::GetTournamentList(int status) {
    if (auto* holder = ludolistitemHolder.get()) MyExtension::ClearChildren(holder);
    // These entries point at the labels of the rows just removed.
    countdowns_.clear();
    auto request = http::Request::PostForm(
        api::Url(ListPath), {{"playerid", Prefs::GetString("PID", "")}, {"status", std::to_string(status)}});
    http::Response reply = co_await http::Send(std::move(request));
    // Set for a failed reply too: OnEnable repeats only a request that was cut short, not one that
    // was answered with an error.
    listAnswered_ = true;
    Log(reply.body);
    if (!api::Succeeded(reply)) {
        LogError(api::FailureText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    const auto& tournaments = parsed.value["tournamentlist"];
    if (noDataFound) noDataFound->SetActive(tournaments.items().empty());
    auto* holder = ludolistitemHolder.get();
    if (!holder || !ludolistitemprefab) co_return;
    for (const auto& tournament : tournaments.items()) {
        auto* row = ludolistitemprefab(holder);
        if (!row) continue;
        ritem = engine::Ref<GameObject>(row);
        // A row that cannot be read stays in the list as far as it was filled, and the next ones
        // still load.
        if (!FillRow(row, tournament))
            LogError("Tournament row " + tournament["id"].AsString() + " unreadable: " + tournament.Raw());
    }
}

// Fills the row from top to bottom and returns false at the first value it cannot read. The
// buttons come last, so a row that fails earlier gets no listener here.
bool TournamentController::FillRow(GameObject* row, const json::Value& t) {
    SetTextIn(row, "Title", "# " + t["title"].AsString());
    int p1 = 0, p2 = 0, p3 = 0;
    if (!Whole(t["prize1"], p1) || !Whole(t["prize2"], p2) || !Whole(t["prize3"], p3)) return false;
    // Added in 64 bits because three large int prizes could overflow an int.
    SetTextIn(row, "PrizePool", "₹ " + std::to_string(static_cast<std::int64_t>(p1) + p2 + p3));
    SetTextIn(row, "EntryFee", "₹ " + t["bit_amount"].AsString());
    SetTextIn(row, "FirstPrize", "1st: " + t["prize1"].AsString());
    SetTextIn(row, "Rounds", t["total_rounds"].AsString() + " Rounds");

    const std::string startText = t["start_time"].AsString();
    const auto start = ParseLocalDateTime(startText);
    if (!start) return false;
    if (auto* countdown = TextIn(row, "Countdown")) {
        engine::Ref<engine::Text> text(countdown);
        // Kept besides the running countdown so that OnEnable can start it again.
        countdowns_.push_back({text, *start});
        StartCoroutine(UpdateCountdown(text, *start));
    }

    int joined = 0, places = 0;
    if (!Whole(t["joined"], joined) || !Whole(t["no_of_player"], places)) return false;
    if (auto* barObject = row->FindChild("ProgressBar"))
        if (auto* bar = barObject->GetComponent<ProgressBar>())
            bar->SetBarValue(static_cast<float>(FillPercent(joined, places)));
    SetTextIn(row, "SpotsLeft", std::to_string(static_cast<std::int64_t>(places) - joined) + " Spots Left");
    SetTextIn(row, "Spots", std::to_string(places) + " Spots");

    int isJoined = 0, id = 0, fee = 0;
    if (!Whole(t["is_joined"], isJoined) || !Whole(t["id"], id) || !Whole(t["bit_amount"], fee)) return false;
    // A tap may come after the controller is gone; the listeners then do nothing.
    engine::Ref<TournamentController> self(this);
    if (auto* join = row->FindChild("Join")) {
        // Join and Details exclude each other: is_joined 0 shows Join, any other value shows
        // Details.
        join->SetActive(isJoined == 0);
        if (auto* button = join->GetComponent<engine::Button>()) {
            // Leaves the listener added below as the only one, so a tap opens the dialog once.
            button->onClick.RemoveAllListeners();
            button->onClick.AddListener(
                [self, id, fee] {
                    if (auto* s = self.get()) s->ShowConfirmDialog(id, fee);
                },
                "ShowConfirmDialog");
        }
    }
    if (auto* details = row->FindChild("Details")) {
        details->SetActive(isJoined != 0);
        if (auto* button = details->GetComponent<engine::Button>()) {
            button->onClick.RemoveAllListeners();
            // Copied into strings because the parsed reply is gone by the time the button is
            // tapped.
            const std::string idText = t["id"].AsString(), a1 = t["prize1"].AsString(), a2 = t["prize2"].AsString(),
                              a3 = t["prize3"].AsString(), players = t["joined"].AsString(),
                              roundsText = t["total_rounds"].AsString();
            button->onClick.AddListener(
                [self, idText, startText, a1, a2, a3, players, roundsText] {
                    if (auto* s = self.get()) s->ViewDetails(idText, startText, a1, a2, a3, players, roundsText);
                },
                "ViewDetails");
        }
    }
    SetTextIn(row, "Id", t["id"].AsString());
    return true;
}

// Ends by itself when the label is destroyed or the start is reached. The clock is read anew on
// each pass, so late wake-ups do not add up.
engine::Routine TournamentController::UpdateCountdown(engine::Ref<engine::Text> countdownText, double startTime) {
    while (auto* text = countdownText.get()) {
        const double left = startTime - platform::CurrentLocalClock().NowLocalSeconds();
        text->SetText(CountdownText(left));
        // Tested after the text is written, so the last pass leaves "Started" on the label.
        if (!(left > 0)) co_return;
        co_await engine::WaitForSeconds(1);
    }
}

// ---------------------------------------------------------------- details

void TournamentController::ViewDetails(std::string t_id, std::string start_time, std::string aprize1,
                                       std::string aprize2, std::string aprize3, std::string acurrent_players,
                                       std::string arounds) {
    Log("View Details Called");
    // Two countdowns would otherwise write different times to the same label.
    if (detailsCountdown_.IsRunning()) StopCoroutine(detailsCountdown_);
    detailsStart_ = ParseLocalDateTime(start_time);
    if (!detailsStart_) {
        LogError("Tournament start time unreadable: " + start_time);
        SetText(t_time, "");
    } else if (t_time) {
        detailsCountdown_ = StartCoroutine(UpdateCountdown(t_time, *detailsStart_));
    }
    SetText(prize1, "₹ " + aprize1);
    SetText(prize2, "₹ " + aprize2);
    SetText(prize3, "₹ " + aprize3);
    SetText(current_players, acurrent_players + " Players");
    SetText(rounds, "0/" + arounds + " Rounds");
    if (TornamentDetailsWindow) TornamentDetailsWindow->SetActive(true);

    // Decided once, as the details open.
    const bool started = t_time && t_time->text() == "Started";
    if (auto* play = Playbtn.get()) play->SetInteractable(started);
    SetText(playbtntext, started ? "Play Now" : "Be Ready");

    int id = 0;
    // The window is already open at this point; an unreadable id only skips loading the players.
    if (!ParseContestInt(t_id, id)) {
        LogError("Tournament id unreadable: " + t_id);
        return;
    }
    if (players_.IsRunning()) StopCoroutine(players_);
    players_ = StartCoroutine(GetTournamentPlayers(id));
}

engine::Routine TournamentController::GetTournamentPlayers(int tournamentid) {
    if (auto* holder = rankholder.get()) MyExtension::ClearChildren(holder);
    auto request = http::Request::PostForm(api::Url(PlayersPath), {{"playerid", Prefs::GetString("PID", "")},
                                                                   {"league_id", std::to_string(tournamentid)}});
    http::Response reply = co_await http::Send(std::move(request));
    Log(reply.body);
    if (!api::Succeeded(reply)) {
        LogError(api::FailureText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    std::vector<OptionalText> bots;
    auto* holder = rankholder.get();
    for (const auto& player : parsed.value["playerlist"].items()) {
        const std::string name = player["player_name"].AsString();
        // Collected before the holder check, so the bot names are complete even when no rows can
        // be built. Only the JSON number 1 marks a bot.
        if (player["is_bot"].IsNumber() && player["is_bot"].AsDouble() == 1.0) bots.emplace_back(name);
        if (!holder || !rankprefab) continue;
        auto* row = rankprefab(holder);
        if (!row) continue;
        useritem = engine::Ref<GameObject>(row);
        SetTextIn(row, "Name", name);
        auto* avatarObject = row->FindChild("Avatar");
        // The picture may arrive after the row has been cleared; the reference is then null and
        // the picture is dropped.
        engine::Ref<engine::Image> avatar(avatarObject ? avatarObject->GetComponent<engine::Image>() : nullptr);
        auto show = [avatar](std::shared_ptr<engine::Sprite> sprite) {
            if (auto* image = avatar.get()) image->SetSprite(std::move(sprite));
        };
        // Each picture loads in its own coroutine, so a slow one does not hold up the rows after
        // it.
        StartCoroutine(LoadPro_pic(player["pic_url"].AsString(), show));
    }
    // Replaced in one step after a good reply; a failed request keeps the earlier names.
    GameManager::Instance().leaguebotsName = std::move(bots);
}

// The callback, if given, is called once on either path, with null when there is no address or no
// usable picture.
engine::Routine TournamentController::LoadPro_pic(std::string url,
                                                  std::function<void(std::shared_ptr<engine::Sprite>)> callback) {
    if (url.empty()) {
        LogError("Tournament player picture: no address");
        if (callback) callback(nullptr);
        co_return;
    }
    http::Response reply = co_await http::Send(http::Request::Get(url));
    std::shared_ptr<engine::Sprite> sprite;
    if (auto texture = api::PictureOf(reply, "Tournament player picture", "Tournament player picture failed: "))
        sprite = engine::Sprite::FromTexture(std::move(texture));
    if (callback) callback(std::move(sprite));
}

// ---------------------------------------------------------------- join

void TournamentController::ShowConfirmDialog(int tid, int entry) {
    // JoinTournamentNow parses this label and the fee label back into numbers, so both must stay
    // bare digits without a currency sign.
    SetText(Tournament_id, std::to_string(tid));
    if (ConfirmDialog) ConfirmDialog->SetActive(true);
    SetText(Entryfee, std::to_string(entry));
}

void TournamentController::ShowAlert(std::string_view text) {
    SetText(AlertText, std::string(text));
    if (AlertDialog) AlertDialog->SetActive(true);
}

void TournamentController::JoinTournamentNow() {
    int fee = 0, id = 0;
    // The choice travels through the dialog's texts: never send what cannot be read.
    if (!Entryfee || !ParseContestInt(Entryfee->text(), fee) || fee < 0 || !Tournament_id ||
        !ParseContestInt(Tournament_id->text(), id)) {
        LogError("Tournament join: unreadable choice (id \"" + (Tournament_id ? Tournament_id->text() : "") +
                 "\", fee \"" + (Entryfee ? Entryfee->text() : "") + "\")");
        ShowAlert(UnreadableChoice);
        return;
    }
    // As for contests, a balance equal to the fee is enough.
    if (!(GameManager::Instance().TotalCoins >= fee)) {
        // Refused before anything is sent: with a fee of 50, a balance of 49 stops here and 50
        // goes on.
        ShowAlert(NotEnoughBalance);
        return;
    }
    // A second tap while a join is waiting is dropped, so the fee is not asked for twice.
    if (joining_) return;
    StartCoroutine(JoinTournament(id, fee));
}

engine::Routine TournamentController::JoinTournament(int tournamentId, int fee) {
    joining_ = true;
    auto request = WithSession(http::Request::PostForm(api::Url(JoinPath), {{"league_id", std::to_string(tournamentId)},
                                                                            {"playerid", Prefs::GetString("PID", "")},
                                                                            {"bidamount", std::to_string(fee)},
                                                                            {"isbot", "0"}}));
    http::Response reply = co_await http::Send(std::move(request));
    // Cleared right after the wait, so none of the early exits below can leave joining blocked.
    joining_ = false;
    Log(reply.body);
    if (!api::Succeeded(reply)) {
        LogError(api::FailureText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    // Any other notice changes neither the balance nor the list and shows no alert.
    if (parsed.value["notice"].AsString() != JoinedNotice) co_return;
    Log("Entry Charged !");
    // Stored as Home reads it, and the balance every join compares follows.
    const auto& total = parsed.value["totalcoin"];
    // A reply without a readable total keeps the old balance, but the join still counts and the
    // list is reloaded.
    if (const auto balance = ReadAmount(total)) {
        Prefs::SetString("Coins", total.AsDecimalText());
        GameManager::Instance().TotalCoins = *balance;
        Prefs::Save();
    }
    // Fetches the list again so that the rows reflect the new join.
    LoadList(UpcomingStatus);
    ShowAlert(JoinedText);
}

// ---------------------------------------------------------------- lifecycle

void TournamentController::OnEnable() {
    // Closing the screen stopped the countdowns and a list request cut
    // short; reopening goes on with them.
    if (!enabledOnce_) {
        // The first enable does nothing because Start loads the list.
        enabledOnce_ = true;
        return;
    }
    if (!listAnswered_) LoadList(listStatus_);
    // Entries whose row has since been destroyed are skipped.
    for (const auto& [text, start] : countdowns_)
        if (text) StartCoroutine(UpdateCountdown(text, start));
    // Only an open details window needs its countdown; otherwise ViewDetails starts a new one.
    if (detailsStart_ && t_time && TornamentDetailsWindow && TornamentDetailsWindow->activeSelf())
        detailsCountdown_ = StartCoroutine(UpdateCountdown(t_time, *detailsStart_));
}

// A join stopped with the screen never reaches its own reset, and without this each later join
// would be dropped.
void TournamentController::OnDisable() { joining_ = false; }

}  // namespace orvistar
