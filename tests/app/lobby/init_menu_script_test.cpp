// The older menu: the details poll and what it stores, the game types and
// their table list, the mode cards, the links and the sound switch.
#include "app/lobby/init_menu_script.h"

#include <string>

#include <gtest/gtest.h>

#include "app/backend/static_strings.h"
#include "app/lobby/showlist.h"
#include "app/lobby/table_data.h"
#include "app/ludo/game_manager.h"
#include "app/scenes/older_menu_screen.h"
#include "app/screens/player_info_controller.h"
#include "app/uikit/builder_kit.h"
#include "engine/audio/audio.h"
#include "engine/prefs/prefs.h"
#include "engine/render/procedural.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "platform/url_opener.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// The arguments are pasted raw between the braces and brackets, so a caller passes bare members
// such as "playcoin":"40", joined by commas and without outer braces. Left out, config gives an
// empty object and bids an empty array. The message is the one ApplyDetails accepts; a reply with
// another message is refused.
std::string Details(const std::string& player, const std::string& config = "", const std::string& bids = "") {
    return R"({"message":"All Details Fetched Successfully","playerdata":{)" + player + R"(},"gameconfig":{)" + config +
           R"(},"bidvalues":[)" + bids + "]}";
}

// A test builds the menu on its own harness and drives it through the handles BuildOlderMenu
// returns: menu.menu for the actions and details, menu.screen to show it, menu.list for the table
// list. Routes and stored values that the first poll should see must be in place before Open.
class OlderMenu : public ::testing::Test {
protected:
    testsupport::Harness h;
    OlderMenuObjects menu;

    // The menu comes out of this hidden, and the two frames let the new objects run before a test
    // reads them. Until the screen is activated the poll sends nothing.
    void Build() {
        h.On([&] {
            auto page = kit::MakePortraitPage();
            menu = BuildOlderMenu(engine::CreateUiObject("InitMenu", page.page), page.page);
        });
        h.Frames(2);
    }
    void SetUp() override {
        Prefs::SetString("PID", "1001");
        Prefs::SetString("JWT", "token-1");
    }
    // One poll interval plus 0.2 seconds leaves room for a pass and its reply, so the stored
    // details can be read straight after this call.
    void Open() {
        menu.screen->SetActive(true);
        h.RunFor(InitMenuScript::PollSeconds + 0.2);
    }
    // Counts whatever sits under the holder, so rows kept from an earlier opening would show up as
    // too high a number.
    int Rows() const { return menu.list->Holder->childCount(); }
};

TEST_F(OlderMenu, ThePollRunsWhileTheMenuIsShownWithTheSessionAndATimeOut) {
    // The text "null" counts as no value: playcoin is passed over and the balance comes from
    // totalcoin, so 250 reaches the game manager, the label and the stored Coins.
    h.http().Route("POST", "api/player/details", Reply::Ok(Details(R"("playcoin":"null","totalcoin":"250")")));
    Build();
    // Nine seconds with the menu hidden, so that a poll which ignored visibility would have had
    // time to send something.
    h.RunFor(9);
    EXPECT_EQ(h.http().Count("POST", "api/player/details"), 0) << "Home asks for the details while the menu is hidden";
    Open();
    const auto requests = h.http().RequestsTo("api/player/details");
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].form, (engine::http::Fields{{"playerid", "1001"}}));
    EXPECT_EQ(requests[0].Header("Authorization"), "Bearer token-1");
    EXPECT_EQ(requests[0].timeoutSeconds, InitMenuScript::RequestTimeoutSeconds);
    EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, 250);
    EXPECT_EQ(menu.menu->coinsText->text(), "₹ 250");
    EXPECT_EQ(Prefs::GetString("Coins"), "250");
    EXPECT_FALSE(menu.menu->LoadingScreen->activeSelf());
}

TEST_F(OlderMenu, AStalledRequestDoesNotEndThePoll) {
    // This reply leaves the request open, so only the request's own time-out can release the poll
    // for another pass.
    h.http().Route("POST", "api/player/details", Reply::Never());
    Build();
    Open();
    h.http().Route("POST", "api/player/details", Reply::Ok(Details(R"("playcoin":"75.50")")));
    // Covers the whole time-out of the hung request, one more poll interval and a second to spare.
    // The 75.5 can only come from a later request, because the route was changed after the first
    // had gone out.
    h.RunFor(InitMenuScript::RequestTimeoutSeconds + InitMenuScript::PollSeconds + 1);
    EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, 75.5);
}

// The three replies differ only in min_withdraw, so that key is checked inside the loop and the
// others once after it.
TEST_F(OlderMenu, DetailsRepliesAreStoredKeyByKey) {
    Build();
    // Both the text "null" and an empty text fall back to 50, while "100" is stored as it stands.
    struct Case {
        const char* what;
        std::string config;
        int minWithdraw;
    } cases[] = {
        {"min_withdraw null", R"("min_withdraw":"null")", 50},
        {"min_withdraw empty", R"("min_withdraw":"")", 50},
        {"min_withdraw 100", R"("min_withdraw":"100")", 100},
    };
    for (const auto& k : cases) {
        // The fixed config members are appended with a leading comma, so a case must supply at
        // least one member of its own or the JSON would not parse.
        ASSERT_TRUE(menu.menu->ApplyDetails(
            engine::json::Parse(
                Details(
                    R"("playcoin":"40","accountHolder":"null","refrelCoin":"null","twoPlayWin":"3","FourPlayWin":"2","GamePlayed":"9")",
                    k.config +
                        R"(,"bot_win_per":"30","commission":"12.5","signup_bonus":25.7,"notification":"Cup at 8")"))
                .value));
        EXPECT_EQ(Prefs::GetInt("MW"), k.minWithdraw) << k.what;
    }
    // An accountHolder of "null" is stored as no bank account: Bank becomes "NO" and no holder
    // name is written under HN.
    EXPECT_EQ(Prefs::GetString("Bank"), "NO");
    EXPECT_FALSE(Prefs::HasKey("HN"));
    EXPECT_EQ(Prefs::GetString("refrelCoin"), "0");
    // The sum of both win counts in the reply, 3 for two players and 2 for four.
    EXPECT_EQ(Prefs::GetInt("total_win"), 5);
    EXPECT_EQ(Prefs::GetInt("bot_win_per"), 30);
    // The bonus arrives as the JSON number 25.7 and loses its fraction instead of being rounded to
    // 26. The default of -1 keeps an unwritten key from looking like a stored value.
    EXPECT_EQ(Prefs::GetInt("SignupBonus", -1), 25);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("Comm"), 12.5f);
    EXPECT_EQ(menu.menu->NoticeDetails->text(), "Cup at 8");
    // GamePlayed fills two slots of the array, 1 and 5, so a change to one has to keep the other
    // in step.
    EXPECT_EQ(menu.menu->DataArray[1], "9");
    EXPECT_EQ(menu.menu->DataArray[5], "9");
    // Another message changes nothing.
    EXPECT_FALSE(menu.menu->ApplyDetails(
        engine::json::Parse(R"({"message":"Player Not Found","playerdata":{"playcoin":"1"}})").value));
    // The refused reply carried a playcoin of 1, so a balance still at 40 shows that the message
    // is checked before anything is stored.
    EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, 40);
}

// The steps build on each other: four starting fees, an empty list that leaves them alone, then
// three fees that replace them. Each later row count relies on the reply applied before it.
TEST_F(OlderMenu, TheTableListHasOneRowPerEntryFee) {
    Build();
    auto apply = [&](const std::string& bids) {
        menu.menu->ApplyDetails(engine::json::Parse(Details(R"("playcoin":"5")", "", bids)).value);
    };
    // The index selects title and mode together: 0 and 3 open "Two Players", 1 opens "Four
    // Players", 7 sets the four-player type and 2 opens the private room. Index 3 also leaves
    // quickmodeMode on.
    menu.menu->ShowGameConfiguration(3);
    EXPECT_TRUE(menu.menu->List->activeSelf());
    EXPECT_EQ(menu.list->Title->text(), "Two Players");
    EXPECT_TRUE(GameManager::Instance().quickmodeMode);
    EXPECT_EQ(Rows(), 4);
    apply("");
    menu.menu->ShowGameConfiguration(1);
    EXPECT_EQ(menu.list->Title->text(), "Four Players");
    EXPECT_EQ(Rows(), 4) << "an empty list keeps the fees";
    apply(R"({"entry_fee":"30"},{"entry_fee":"60"},{"entry_fee":"90"})");
    // Going from 4 rows to 3 shows that opening the list again replaces the old rows and does not
    // add to them.
    menu.menu->ShowGameConfiguration(7);
    EXPECT_EQ(GameManager::Instance().type, MyGameType::FourPlayer);
    EXPECT_EQ(Rows(), 3);
    // A private room starts with the two-player subtype, and its two panels exclude each other.
    // Private4Player swaps subtype and panel while the row count stays at 3.
    menu.menu->ShowGameConfiguration(2);
    EXPECT_EQ(menu.list->Title->text(), "Private Room");
    EXPECT_TRUE(menu.list->JoinOption->activeSelf());
    EXPECT_EQ(GameManager::Instance().Subtype, MyGameSubType::PrivateTwoPlayer);
    EXPECT_TRUE(menu.list->PLayer2->activeSelf());
    EXPECT_FALSE(menu.list->PLayer4->activeSelf());
    menu.list->Private4Player();
    EXPECT_EQ(GameManager::Instance().Subtype, MyGameSubType::PrivateFourPlayer);
    EXPECT_TRUE(menu.list->PLayer4->activeSelf());
    EXPECT_FALSE(menu.list->PLayer2->activeSelf());
    EXPECT_EQ(Rows(), 3);
    // Leaving the private room has to hide the join option again, because the same list object
    // serves the public tables too.
    menu.menu->ShowGameConfiguration(0);
    EXPECT_EQ(menu.list->Title->text(), "Two Players");
    EXPECT_FALSE(menu.list->JoinOption->activeSelf());
    // The fees applied above went into a list held by StaticStrings and not by the fixture.
    // Putting four values back keeps a test that counts the starting rows from finding three.
    StaticStrings::bidValues() = {5, 10, 15, 20};
}

// Index 0 goes with T2 and index 1 with T4. The type changes only when the toggle of that index is
// on and the other is off; with both on, with only the other one on, or with index 2, it stays as
// it was.
TEST_F(OlderMenu, ThePlayerCountTogglesSetTheTypeOnlyWhenOneIsOn) {
    Build();
    auto* t2 = engine::GameObject::Create("T2")->AddComponent<engine::Toggle>();
    auto* t4 = engine::GameObject::Create("T4")->AddComponent<engine::Toggle>();
    menu.menu->T2 = engine::Ref<engine::Toggle>(t2);
    menu.menu->T4 = engine::Ref<engine::Toggle>(t4);
    // The type before the call differs from the one the index would set, so a wrong write cannot
    // pass unnoticed in the rows that expect no change.
    struct Case {
        int index;
        bool two, four;
        MyGameType before, after;
    } cases[] = {
        {1, false, true, MyGameType::TwoPlayer, MyGameType::FourPlayer},
        {0, true, false, MyGameType::FourPlayer, MyGameType::TwoPlayer},
        {1, true, true, MyGameType::TwoPlayer, MyGameType::TwoPlayer},
        {0, true, true, MyGameType::FourPlayer, MyGameType::FourPlayer},
        {1, true, false, MyGameType::Private, MyGameType::Private},
        {0, false, true, MyGameType::Private, MyGameType::Private},
        {2, false, true, MyGameType::TwoPlayer, MyGameType::TwoPlayer},
    };
    for (const auto& k : cases) {
        // Set without notifying, so no change handler runs and SetNoOfPlayers is the only call
        // that can alter the type. The starting type is written after both toggles for the same
        // reason.
        t2->SetIsOnWithoutNotify(k.two);
        t4->SetIsOnWithoutNotify(k.four);
        GameManager::Instance().type = k.before;
        menu.menu->SetNoOfPlayers(k.index);
        EXPECT_EQ(GameManager::Instance().type, k.after) << k.index << " " << k.two << k.four;
    }
}

TEST_F(OlderMenu, TheTableSceneAndOfflinePlaySwitchTheMenusState) {
    Build();
    auto& gm = GameManager::Instance();
    // Created inactive, so that finding it active after the call proves showSelectTableScene
    // switched it on.
    auto* mill = engine::GameObject::Create("TheMill");
    mill->SetActive(false);
    menu.menu->TheMillButton = engine::Ref<GameObject>(mill);
    menu.screen->SetActive(true);

    gm.inviteFriendActivated = true;
    // The argument decides what happens to the invite flag: true keeps it, false clears it further
    // down.
    menu.menu->showSelectTableScene(true);
    EXPECT_TRUE(gm.inviteFriendActivated) << "kept for a friend's challenge";
    EXPECT_TRUE(mill->activeSelf());
    EXPECT_FALSE(menu.menu->menuCanvas->activeSelf());
    EXPECT_TRUE(menu.menu->tablesCanvas->activeSelf());
    menu.menu->backToMenuFromTableSelect();
    EXPECT_TRUE(menu.menu->menuCanvas->activeSelf());
    EXPECT_FALSE(menu.menu->tablesCanvas->activeSelf());

    // Offline play sets four flags together but leaves isLocalPLay off, and offlineMode stays on
    // until the player backs out of the table selection.
    menu.menu->playOffline();
    EXPECT_TRUE(gm.offlineMode && gm.isLocalMultiplayer && gm.isPlayingWithComputer && gm.roomOwner);
    EXPECT_FALSE(gm.isLocalPLay);
    EXPECT_EQ(gm.GameScene, "LudoGame");
    // Hidden by hand because the online pass above had shown it; the check below then asks whether
    // the offline call leaves it hidden.
    mill->SetActive(false);
    menu.menu->showSelectTableScene(false);
    EXPECT_FALSE(gm.inviteFriendActivated);
    EXPECT_FALSE(mill->activeSelf()) << "offline play shows no online button";
    menu.menu->backToMenuFromTableSelect();
    EXPECT_FALSE(gm.offlineMode);
}

TEST_F(OlderMenu, TheTableNumberIsTheWholeNumberOfItsText) {
    Build();
    // The text object is never handed to the menu, so setTableNumber has to find it by this name;
    // renaming it breaks the lookup.
    auto* text = engine::CreateUiObject("TextTableNumber", nullptr)->AddComponent<engine::Text>();
    // The order matters: "x" is no number and must leave the 7 stored just before it, and "12"
    // then shows that a readable text still gets through.
    for (const auto& [typed, expected] : std::vector<std::pair<std::string, int>>{{"7", 7}, {"x", 7}, {"12", 12}}) {
        text->SetText(typed);
        menu.menu->setTableNumber();
        EXPECT_EQ(GameManager::Instance().tableNumber, expected) << typed;
    }
}

TEST_F(OlderMenu, TheWalletShowsOnlyTheProfilePanelsFourthChild) {
    Build();
    auto* panel = engine::GameObject::Create("ProfilePanel");
    panel->SetActive(false);
    // Five pages put siblings on both sides of the fourth, index 3, so hiding only the earlier or
    // only the later ones would fail.
    for (int i = 0; i < 5; ++i) engine::GameObject::Create("Page" + std::to_string(i))->SetParent(panel);
    menu.menu->ProfilePanel = engine::Ref<GameObject>(panel);
    menu.menu->OpenWalletTT();
    EXPECT_TRUE(panel->activeSelf());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(panel->GetChild(i)->activeSelf(), i == 3) << i;
}

TEST_F(OlderMenu, ModeCardsStoreTheVariantChoice) {
    Build();
    // The menu has not been opened here, so the cards are looked up with inactive objects
    // included.
    auto* cards = engine::GameObject::FindIncludingInactive("ModeCards")->GetComponent<TableData>();
    // The picks run one after another on the same component, so each must overwrite what the last
    // one stored. Quick has no key of its own: it is the state in which both stored choices are 0.
    struct Case {
        void (TableData::*pick)();
        int classic, skill;
        MyGameMode mode;
    } cases[] = {{&TableData::isLudoClassic, 1, 0, MyGameMode::Classic},
                 {&TableData::isSkillMode, 0, 1, MyGameMode::Master},
                 {&TableData::isQuickMode, 0, 0, MyGameMode::Quick}};
    for (const auto& k : cases) {
        (cards->*k.pick)();
        EXPECT_EQ(Prefs::GetInt("IS_LUDO_CLASSIC"), k.classic);
        EXPECT_EQ(Prefs::GetInt("IS_LUDO_SKILL"), k.skill);
        EXPECT_EQ(GameManager::Instance().mode, k.mode);
        EXPECT_EQ(GameManager::Instance().isSkillMode, k.skill == 1);
    }
}

TEST_F(OlderMenu, APictureAddressOfThirteenCharactersIsDownloaded) {
    // The first address has 12 characters and the second 13. Only a length above 12 starts a
    // download, so this pair sits exactly on the limit.
    for (const char* url : {"http://ab/cd", "http://ab/cde"}) {
        Prefs::SetString("pic_url", url);
        Build();
        Open();
        EXPECT_EQ(h.http().Count("GET", url), std::string(url).size() > 12 ? 1 : 0) << url;
    }
}

TEST_F(OlderMenu, SoundsSwitchedOnMuteTheListenerAndTheBackgroundSound) {
    Prefs::SetInt("EnableSounds", 1);
    Build();
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0);
    // A volume of 0.5 is neither silence nor full, so finding it unchanged proves that the second
    // build did not touch the listener.
    engine::AudioListener::SetVolume(0.5f);
    Prefs::SetInt("EnableSounds", 0);
    Build();
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.5f) << "left to the settings";
}

TEST_F(OlderMenu, LinksOpenOnlyWhatTheyName) {
    Build();
    // The recorder takes the place of the real opener and sorts calls into opened, mails and apps,
    // so each link can be checked against the route it took.
    auto* opener = h.On([] { return platform::RecordingUrlOpener::Install(); });
    menu.menu->ContactUSLink = "help@orvistar.test";
    menu.menu->YoutubeLink = "https://video.example/orvistar";
    menu.menu->OpenYoutube();
    menu.menu->OpenWP();  // no link set: nothing opened
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://video.example/orvistar"}));
    EXPECT_EQ(InitMenuScript::MailAddress("help@orvistar.test"),
              "mailto:help@orvistar.test?subject=Contect%20Us&body=");
    // The contact mail goes to the mail app, not through the browser or app opener.
    menu.menu->OpenMail();
    EXPECT_EQ(opener->mails, (std::vector<std::string>{"mailto:help@orvistar.test?subject=Contect%20Us&body="}));
    menu.menu->ContactUSLink.clear();
    menu.menu->OpenMail();
    EXPECT_EQ(opener->mails.size(), 1u) << "no contact address: nothing opened";
    EXPECT_TRUE(opener->apps.empty());

    menu.menu->PrivacyPolicyLink = "https://legal.example/";
    // Both legal pages are built from PrivacyPolicyLink by appending a page name. The link must
    // therefore end in a slash, as it does here.
    menu.menu->PrivacyPolicyURL();
    menu.menu->TermsConditionURL();
    EXPECT_EQ(opener->opened,
              (std::vector<std::string>{"https://video.example/orvistar", "https://legal.example/privacy-policy",
                                        "https://legal.example/terms-condition"}));
    // The call ends in a store address for the package name, sent through the app opener, whose
    // list was still empty up to this point.
    menu.menu->QuitApp();
    EXPECT_EQ(opener->apps,
              (std::vector<std::string>{"market://details?id=" + std::string(StaticStrings::AndroidPackageName)}));
}

TEST_F(OlderMenu, TheAvatarOpensThePlayerInfoPanelFilledWithTheMenusFigures) {
    Prefs::SetString("g_name", "Asha Rao");
    h.http().Route(
        "POST", "api/player/details",
        Reply::Ok(Details(
            R"("playcoin":"40","GamePlayed":"8","twoPlayWin":"2","FourPlayWin":"1","accountNumber":"123456789012")")));
    Build();
    Open();
    // A sprite made just for this test, so the comparison below proves that the panel took over
    // the picture the menu was showing at the click.
    auto picture = engine::Sprite::FromTexture(engine::procedural::Circle(8));
    menu.menu->PanelAvatar->SetSprite(picture);
    menu.menu->PanelAvatar->GetComponent<engine::Button>()->onClick.Invoke();
    h.Frames(2);
    auto* info = menu.playerInfo;
    ASSERT_TRUE(info->window->activeSelf());
    auto value = [](const engine::Ref<GameObject>& go) { return go->GetComponentInChildren<engine::Text>()->text(); };
    // Only the first word of the stored name "Asha Rao" is shown.
    EXPECT_EQ(info->playername->text(), "Asha");
    EXPECT_EQ(value(info->GamesPlayedValue), "8");
    EXPECT_EQ(value(info->TwoPlayerWinsValue), "2");
    EXPECT_EQ(value(info->FourPlayerWinsValue), "1");
    // Games won is derived, not sent: 2 two-player wins plus 1 four-player win. The win rate
    // follows as 3 of 8 games, 37.5 percent, shown rounded up to 38%.
    EXPECT_EQ(value(info->GamesWonValue), "3");
    EXPECT_EQ(value(info->WinRateValue), "38%");
    EXPECT_EQ(info->avatar->GetComponent<engine::Image>()->sprite(), picture);
    // The first three and last four digits stay readable and the five between them become X, which
    // keeps the length of the twelve-digit number.
    EXPECT_EQ(info->bank_ac_no->text(), "123XXXXX9012");
    EXPECT_EQ(info->bankstatustext->text(), "Verified");
}

TEST_F(OlderMenu, ANewPhotoInTheDetailsReloadsThePictureOnce) {
    // The photo member is put together by hand: the raw string ends with the opening quote of the
    // value, and the closing one is added after the address.
    auto details = [](const char* photo) {
        return Reply::Ok(Details(std::string(R"("playcoin":"40","photo":")") + photo + "\""));
    };
    h.http().Route("POST", "api/player/details", details("http://cdn.example/me.png"));
    Build();
    Open();
    // Two further intervals with an unchanged photo. The count of 1 below covers these passes as
    // well as the first.
    h.RunFor(2 * InitMenuScript::PollSeconds);
    EXPECT_EQ(Prefs::GetString("pic_name"), "http://cdn.example/me.png");
    EXPECT_EQ(h.http().Count("GET", "http://cdn.example/me.png"), 1) << "the same photo is not fetched every pass";
    h.http().Route("POST", "api/player/details", details("http://cdn.example/new.png"));
    // One interval plus half a second lets the next pass read the new address and the download
    // start.
    h.RunFor(InitMenuScript::PollSeconds + 0.5);
    EXPECT_EQ(h.http().Count("GET", "http://cdn.example/new.png"), 1);
}

}  // namespace
}  // namespace orvistar
