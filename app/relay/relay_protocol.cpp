/*
 * Builds room options, match keys and player identities, and turns event structs into relay values
 * and back. Incoming values are mostly read through ToInt and ToText, which give no value for what
 * they cannot convert; the Decode functions pass that on, so a caller gets a complete event or
 * none. An Encode writes its fields in the order its Decode reads them, so the two must change
 * together. RefusedSender uses the same decoding to judge a forfeit.
 */
#include "app/relay/relay_protocol.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/strings.h"

namespace orvistar::relay {

// The carrom flag is tested first, so the key ends in "Carrom" even when both flags are set.
std::string MatchKey(MyGameType type, int payoutCoins, bool isSkillMode, bool classicLudoMode) {
    const char* word = isSkillMode ? "Carrom" : classicLudoMode ? "classicLudoMode" : "Ludo";
    return MyGameTypeName(type) + std::to_string(payoutCoins) + word;
}

std::string HandCricketMatchKey(int payoutCoins, std::string_view leagueId) {
    std::string key = MyGameTypeName(MyGameType::TwoPlayer) + std::to_string(payoutCoins) + "HandCricket";
    if (!leagueId.empty()) key += "League" + std::string(leagueId);
    return key;
}

std::vector<std::string> MasterOnlyRoomKeys() {
    using namespace room_key;
    // Both room builders install this list, so a further key reserved for the master has to be
    // added here to be protected in either kind of room.
    return {kMatchKey,          kEntryFee,     kFirstPrize,         kSecondPrize,        kFirstPlayer,
            kMatchMode,         kStarted,      kMatchEnded,         kWinnerActor,        kLoserActor,
            kResultReason,      kMatchEndedAt, kCarromScoreSeatOne, kCarromScoreSeatTwo, kCarromSeatOneActor,
            kCarromSeatTwoActor};
}

RelayRoomOptions RandomRoomOptions(int seats, const std::string& matchKey, int fee, int firstPrize, int secondPrize) {
    RelayRoomOptions o;
    // The conversion wraps above 255: 260 seats would become 4.
    o.maxPlayers = static_cast<std::uint8_t>(seats);  // taken as an unsigned byte
    o.isVisible = true;
    o.isOpen = true;
    o.playerTtlMs = kPlayerTtlMs;
    o.emptyRoomTtlMs = kRandomRoomEmptyTtlMs;
    o.cleanupCacheOnLeave = false;
    o.propertiesListedInLobby = {room_key::kMatchKey};
    o.masterOnlyProperties = MasterOnlyRoomKeys();
    // The start flag is the text "0" while the first player is the number 0; ToInt reads both as
    // 0.
    o.customRoomProperties = {
        {room_key::kMatchKey, RelayValue(matchKey)},     {room_key::kEntryFee, RelayValue(fee)},
        {room_key::kFirstPrize, RelayValue(firstPrize)}, {room_key::kSecondPrize, RelayValue(secondPrize)},
        {room_key::kFirstPlayer, RelayValue(0)},         {room_key::kMatchMode, RelayValue(kMatchModeHuman)},
        {room_key::kStarted, RelayValue("0")},
    };
    return o;
}

RelayRoomOptions PrivateRoomOptions(MyGameSubType subtype, int fee, int firstPrize, int secondPrize) {
    RelayRoomOptions o;
    // A subtype other than PrivateFourPlayer gets two seats.
    o.maxPlayers = subtype == MyGameSubType::PrivateFourPlayer ? 4 : 2;
    // Kept off the lobby list, where anyone could read the code and walk in.
    o.isVisible = false;
    o.isOpen = true;
    o.playerTtlMs = kPlayerTtlMs;
    o.emptyRoomTtlMs = kPrivateRoomEmptyTtlMs;
    o.cleanupCacheOnLeave = true;
    o.propertiesListedInLobby = {room_key::kEntryFee, room_key::kListedEntryFee, room_key::kFirstPrize,
                                 room_key::kSecondPrize};
    o.masterOnlyProperties = MasterOnlyRoomKeys();
    // No match key is set, so a random search on "m" has nothing to match in a private room.
    o.customRoomProperties = {
        {room_key::kEntryFee, RelayValue(fee)},
        {room_key::kFirstPrize, RelayValue(firstPrize)},
        {room_key::kSecondPrize, RelayValue(secondPrize)},
    };
    return o;
}

std::string PrivateRoomName(std::mt19937& rng) {
    std::uniform_int_distribution<int> digit(0, 9);
    std::string name;
    for (int i = 0; i < 8; ++i) name += static_cast<char>('0' + digit(rng));
    return name;
}

// ---- identity ----

std::string Nickname(std::string_view name, std::string_view playerId) {
    return std::string(name) + "|" + std::string(playerId);
}

namespace {

// A missing property and one without a text form both read as "", which sends the callers on to
// their next source.
std::string PropText(const RelayPlayer& p, const char* key) {
    const RelayValue* v = platform::FindProp(p.customProperties, key);
    auto text = v ? ToText(*v) : std::nullopt;
    return text.value_or("");
}

}  // namespace

std::string PlayerIdOf(const RelayPlayer& player) {
    // The user id is the one the relay checked at sign-in; "pid" and the
    // nickname are whatever the player's own client wrote.
    if (!player.userId.empty()) return player.userId;
    if (auto id = PropText(player, player_key::kPlayerId); !id.empty()) return id;
    // "Ann|57" gives "57". "Ann|" has nothing after the bar and falls through to the actor number,
    // so the result is not empty in either case.
    if (auto bar = player.nickName.find('|'); bar != std::string::npos) {
        auto id = player.nickName.substr(bar + 1);
        if (!id.empty()) return id;
    }
    return std::to_string(player.actorNumber);
}

std::string PlayerNameOf(const RelayPlayer& player) {
    if (auto name = PropText(player, player_key::kUserName); !name.empty()) return name;
    // Without a bar, find gives npos and substr takes the whole nickname. "Ann|57" gives "Ann",
    // and "|57" ends as "Player".
    auto name = player.nickName.substr(0, player.nickName.find('|'));
    return name.empty() ? "Player" : name;
}

bool IsBotId(std::string_view id) {
    return !id.empty() && (id.find("_BOT") != std::string_view::npos || id.starts_with("BOT_"));
}

// ---- conversions ----

namespace {

std::optional<std::int32_t> FromReal(double d) {
    // This has to come first: NaN compares false with both limits below and would reach the cast,
    // where the result is undefined.
    if (!std::isfinite(d)) return std::nullopt;
    const double r = std::nearbyint(d);  // half to even under the default rounding mode
    // The range is tested after rounding, because rounding can leave it: 2147483647.4 becomes
    // 2147483647 and fits, while 2147483647.5 becomes 2147483648 and is refused.
    if (r < std::numeric_limits<std::int32_t>::min() || r > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(r);
}

std::string Real(double d) {
    char buf[32];
    // Writes the shortest text that reads back as the same double, whatever the locale. Floats are
    // widened first, so 0.1f comes out as 0.10000000149011612.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

std::optional<std::int32_t> ToInt(const RelayValue& v) {
    if (auto* i = v.AsInt()) return *i;
    if (auto* f = v.AsFloat()) return FromReal(*f);
    if (auto* d = v.AsDouble()) return FromReal(*d);
    if (auto* b = v.AsBool()) return *b ? 1 : 0;
    if (auto* s = v.AsString()) {
        std::string_view t = engine::Trim(*s);
        // from_chars does not accept a leading plus sign, so it is removed here: " +7 " reads as
        // 7.
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        std::int32_t out = 0;
        auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        // The whole text must be consumed, so "12a" and "3.5" are refused; a number too large for
        // 32 bits fails through the error code.
        if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return out;
    }
    return std::nullopt;
}

std::optional<std::string> ToText(const RelayValue& v) {
    if (auto* s = v.AsString()) return *s;
    if (auto* i = v.AsInt()) return std::to_string(*i);
    if (auto* b = v.AsBool()) return engine::TrueFalse(*b);
    if (auto* f = v.AsFloat()) return Real(*f);
    if (auto* d = v.AsDouble()) return Real(*d);
    return std::nullopt;
}

// ---- event contents ----

namespace {

// Null past the end lets a decoder tell a missing element from one that is present. The pointer is
// good only as long as the array is.
const RelayValue* Item(const RelayArray& a, size_t i) { return i < a.size() ? &a[i] : nullptr; }

}  // namespace

RelayValue AddBotEvent::Encode() const { return RelayValue(RelayArray{name, botId, avatar}); }

std::optional<AddBotEvent> AddBotEvent::Decode(const RelayValue& content) {
    const RelayArray* a = content.AsArray();
    if (!a) return std::nullopt;
    // Missing and null elements take the fallback, but a present element without a text form, such
    // as a nested array, refuses the whole event. ["Ann", 57] reads as name "Ann", id "57" and no
    // avatar.
    auto text = [&](size_t i, const char* fallback) -> std::optional<std::string> {
        const RelayValue* v = Item(*a, i);
        if (!v || v->isNull()) return std::string(fallback);
        return ToText(*v);
    };
    auto name = text(0, "Bot"), id = text(1, ""), avatar = text(2, "");
    if (!name || !id || !avatar) return std::nullopt;
    return AddBotEvent{*name, *id, *avatar};
}

RelayValue MatchResultEvent::Encode() const { return RelayValue(RelayArray{winnerActor, loserActor, reason}); }

std::optional<MatchResultEvent> MatchResultEvent::Decode(const RelayValue& content) {
    // An array of one or two elements goes on to ToInt below, which has no number for an array, so
    // it is refused.
    if (const RelayArray* a = content.AsArray(); a && a->size() >= 3) {
        auto winner = ToInt((*a)[0]), loser = ToInt((*a)[1]);
        auto why = ToText((*a)[2]);
        if (!winner || !loser || !why) return std::nullopt;
        return MatchResultEvent{*winner, *loser, *why};
    }
    auto winner = ToInt(content);
    if (!winner) return std::nullopt;
    return MatchResultEvent{*winner, -1, reason::kNormal};
}

RelayValue PlayerReconnectingEvent::Encode() const { return RelayValue(RelayArray{playerName, show, timeoutSeconds}); }

std::optional<PlayerReconnectingEvent> PlayerReconnectingEvent::Decode(const RelayValue& content) {
    const RelayArray* a = content.AsArray();
    if (!a || a->size() < 3) return std::nullopt;
    auto name = ToText((*a)[0]);
    // Must be a real bool; a number such as 1 is refused, as ToInt is not used here.
    const bool* show = (*a)[1].AsBool();
    const RelayValue& t = (*a)[2];
    // The number is accepted as float, double or int, but not as text. Finiteness is tested last,
    // on the float, so NaN and infinity are refused whichever type they came in.
    std::optional<float> timeout;
    if (auto* f = t.AsFloat())
        timeout = *f;
    else if (auto* d = t.AsDouble())
        timeout = static_cast<float>(*d);
    else if (auto* i = t.AsInt())
        timeout = static_cast<float>(*i);
    if (!name || !show || !timeout || !std::isfinite(*timeout)) return std::nullopt;
    return PlayerReconnectingEvent{*name, *show, *timeout};
}

RelayValue ReconnectCountdownEvent::Encode() const { return RelayValue(RelayArray{playerName, secondsLeft}); }

std::optional<ReconnectCountdownEvent> ReconnectCountdownEvent::Decode(const RelayValue& content) {
    const RelayArray* a = content.AsArray();
    if (!a || a->size() < 2) return std::nullopt;
    auto name = ToText((*a)[0]);
    auto seconds = ToInt((*a)[1]);
    if (!name || !seconds) return std::nullopt;
    return ReconnectCountdownEvent{*name, *seconds};
}

RelayValue EncodeVoluntaryQuit(std::int32_t actor) { return RelayValue(actor); }

std::optional<std::int32_t> DecodeVoluntaryQuit(const RelayValue& content) { return ToInt(content); }

RelayValue EncodeStartGame(bool ludoMode) { return ludoMode ? RelayValue(1) : RelayValue(); }

// ---- who may send what ----

std::optional<std::string> RefusedSender(std::uint8_t code, std::int32_t sender, const RelayValue& content,
                                         const RelayRoom* room) {
    // Without a room there is no master to compare with, so the master-only events are refused.
    switch (static_cast<EnumPhoton>(code)) {
        case EnumPhoton::MatchResult:
        case EnumPhoton::AddBot:
        case EnumPhoton::StartGame:
        case EnumPhoton::PlayerReconnecting:
        case EnumPhoton::ReconnectCountdown:
            if (room && sender == room->masterClientId) return std::nullopt;
            return std::string("only the master client sends it");
        case EnumPhoton::CarromVoluntaryQuit:
            // Content that does not decode gives an empty optional, which equals no sender, so an
            // unreadable forfeit is refused too.
            if (DecodeVoluntaryQuit(content) == sender) return std::nullopt;
            return std::string("a player may only forfeit for itself");
        // Codes not named above pass unchecked, so a new event with a restricted sender needs its
        // own case.
        default: return std::nullopt;
    }
}

}  // namespace orvistar::relay
