/*
 * Lays out the match screen in code and wires it to one GameGUIController, which receives most
 * parts as references. BuildLudoGameScene makes the page and that controller first, then the
 * board, then the seats, which need the board's pawns, locks and controller object, and then the
 * header and windows. Later siblings are drawn over earlier ones, so this order also decides what
 * covers what. The Build helpers return the buttons and windows needed at the end, where clicks
 * are bound once everything exists. Sprites and tones are shared through one SceneArt per runtime.
 */
#include "app/scenes/ludo_game_scene.h"

#include <memory>
#include <string>
#include <utility>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/game_finish_window_controller.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_gui_match_end_share.h"
#include "app/ludo/player_avatar_controller.h"
#include "app/ludo/update_player_timer.h"
#include "app/screens/player_info_controller.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::TextAnchor;
using engine::Vector2;

namespace {

// Reference canvas, portrait.
constexpr auto kWidth = kit::kCanvasWidth;
constexpr auto kHeight = kit::kCanvasHeight;

using palette::kBackground;
using palette::kGold;
using palette::kHeader;
using palette::kSeatColour;
using palette::kShade;
using palette::kWindow;

// Where the panels sit, top-left corners in canvas units (y down).
constexpr std::array<Vector2, 4> kPanelAt = {{{20, 1500}, {20, 170}, {540, 170}, {540, 1500}}};
// Two panels side by side span x 20..1060. The upper pair ends at 170 + 250 = 420 and the lower
// begins at 1500, so the board at 440..1480 has a gap of 20 above and below. Changing one of these
// numbers means adjusting the others.
constexpr Vector2 kPanelSize{520, 250};
constexpr float kBoardTop = 440;
constexpr float kBoardSide = 1040;
constexpr float kAvatar = 150;

// Sprites and tones made once on construction and handed out as shared pointers. Plain shapes are
// coloured by the Image that shows them, while the four badges carry their own colours.
struct SceneArt {
    std::shared_ptr<engine::Sprite> rounded, disc, ring, marker, crown, badge1, badge2, badge3, badge4;
    std::shared_ptr<engine::AudioClip> myTurn, oppoTurn, win, warning, left;
    SceneArt() {
        rounded = kit::RoundedSprite();
        disc = engine::Sprite::FromTexture(engine::procedural::Circle(128));
        ring = engine::Sprite::FromTexture(engine::procedural::Ring(192, 16));
        marker = engine::Sprite::FromTexture(engine::procedural::Circle(32));
        crown = engine::Sprite::FromTexture(engine::procedural::RoundedRect(60, 36, 6));
        badge1 = engine::Sprite::FromTexture(engine::procedural::Circle(64, Color::Rgb(255, 204, 0)));
        badge2 = engine::Sprite::FromTexture(engine::procedural::Circle(64, Color::Rgb(200, 200, 210)));
        badge3 = engine::Sprite::FromTexture(engine::procedural::Circle(64, Color::Rgb(205, 127, 50)));
        badge4 = engine::Sprite::FromTexture(engine::procedural::Circle(64, Color::Rgb(120, 120, 130)));
        myTurn = engine::AudioClip::Tone("MyTurn", 880, 0.25);
        oppoTurn = engine::AudioClip::Tone("OpponentTurn", 440, 0.2);
        win = engine::AudioClip::Tone("Win", 660, 1.0);
        warning = engine::AudioClip::Tone("TimeRunningOut", 990, 1.5);
        left = engine::AudioClip::Tone("PlayerLeft", 220, 0.4);
    }
};

SceneArt& Art() { return engine::Runtime::Current().State<SceneArt>(); }

using kit::Box;
using kit::Fill;
using kit::Label;
using kit::Paint;
using kit::TextButton;

// Gives each sound a child object of its own and sends it through `mixer`, the one the match
// controller holds as audioMixer.
engine::AudioSource* Sound(GameObject* parent, std::string name, std::shared_ptr<engine::AudioClip> clip,
                           const std::shared_ptr<engine::AudioMixer>& mixer) {
    auto* source = engine::CreateUiObject(std::move(name), parent)->AddComponent<engine::AudioSource>();
    source->SetClip(std::move(clip));
    source->SetOutputAudioMixer(mixer);
    return source;
}

// A centred window over a dimmed screen, hidden.
GameObject* Window(std::string name, GameObject* parent, float w, float h, GameObject** body = nullptr) {
    return kit::Window(std::move(name), parent, w, h, kWindow, kShade, body);
}

// What BuildSeat hands on for the match controller's arrays; the seat's other parts are reached
// through `panel`.
struct SeatParts {
    PlayerAvatarController* panel = nullptr;
    UpdatePlayerTimer* ring = nullptr;
    engine::Button* avatarButton = nullptr;
    GameObject* bubble = nullptr;
    GameObject* bubbleText = nullptr;
    GameObject* bubbleImage = nullptr;
    GameObject* diceHolder = nullptr;  // the panel itself: the dice's parent carries the seat panel
};

// Builds one seat, measured from its panel's top-left corner. Seats 2 and 3 are mirrored, so the
// avatar is always at the outer side of the screen and the die at the inner. The ring is added
// before the avatar, and the badge and LEFT strip after it, because later children cover earlier
// ones.
SeatParts BuildSeat(GameObject* canvas, int position, const std::shared_ptr<engine::AudioMixer>& mixer) {
    auto& art = Art();
    const bool right = position == 2 || position == 3;
    const Color colour = kSeatColour[position];
    SeatParts out;

    auto* root = Box("Seat " + std::to_string(position), canvas, kPanelAt[position].x, kPanelAt[position].y,
                     kPanelSize.x, kPanelSize.y);
    auto* pac = root->AddComponent<PlayerAvatarController>();
    out.panel = pac;
    out.diceHolder = root;

    auto* body = Fill("Main", root);
    Paint(body, art.rounded, Color::Lerp(colour, Color::black(), 0.25f));
    pac->MainObject = body;

    // On the right the avatar starts at 520 - 20 - 150 = 350. Texts are 200 wide and end at 385 on
    // the left or start at 140 on the right, which leaves room for the die that BuildSeats puts at
    // 390..500 or 20..130.
    const float avatarX = right ? kPanelSize.x - 20 - kAvatar : 20;
    const float avatarY = 50;
    const float textX = right ? 140 : 185;

    // The turn ring around the avatar, shown with the seat's turn.
    auto* ringObject = Box("Timer", root, avatarX - 20, avatarY - 20, kAvatar + 40, kAvatar + 40);
    auto* ringImage = Paint(ringObject, art.ring, kGold);
    // A radial fill from the top lets the ring be shown in part, as an arc.
    ringImage->type = Image::Type::Filled;
    ringImage->fillMethod = Image::FillMethod::Radial360;
    ringImage->fillOrigin = static_cast<int>(Image::Origin360::Top);
    // The warning sound sits on the ring object itself, so it is inactive while the ring is
    // hidden.
    auto* warning = ringObject->AddComponent<engine::AudioSource>();
    warning->SetClip(art.warning);
    warning->SetOutputAudioMixer(mixer);
    out.ring = ringObject->AddComponent<UpdatePlayerTimer>();
    out.ring->audioSources = {warning};
    ringObject->SetActive(false);

    auto* avatar = Box("Avatar", root, avatarX, avatarY, kAvatar, kAvatar);
    Paint(avatar, art.disc, Color::Lerp(colour, Color::white(), 0.55f), true);
    out.avatarButton = avatar->AddComponent<engine::Button>();
    pac->Avatar = avatar;

    auto* name = Box("Name", root, textX, 36, 200, 56);
    Label(name, "Player", 40, Color::white(), right ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft, true);
    pac->Name = name;

    auto* caption = Box("ScoreCaption", root, textX, 100, 110, 44);
    Label(caption, "Score", 30, Color(1, 1, 1, 0.8f), TextAnchor::MiddleLeft);
    auto* score = Box("Score", root, textX + 110, 96, 90, 50);
    // Gold reads on every seat colour but the yellow one.
    const Color scoreColour = position == 3 ? Color::white() : kGold;
    pac->ScoreText = Label(score, "0", 40, scoreColour, right ? TextAnchor::MiddleRight : TextAnchor::MiddleLeft, true);

    // Three dots at a pitch of 38 take 114. On the right they move to the end of the text column,
    // 140 + 200 - 114 = 226.
    auto* skips = Box("Skips", root, right ? textX + 200 - 3 * 38 : textX, 166, 3 * 38, 32);
    for (int i = 0; i < 3; ++i)
        Paint(Box("Skip " + std::to_string(i), skips, i * 38.0f, 0, 30, 30), art.marker,
              PlayerAvatarController::kSkipLeft);
    pac->Skips = skips;

    auto* crown = Box("Crown", root, avatarX + kAvatar / 2 - 30, 6, 60, 36);
    Paint(crown, art.crown, kGold);
    crown->SetActive(false);
    pac->Crown = crown;

    // Sits on the avatar's lower right corner and sticks out by 10 units both ways.
    auto* badge = Box("Position", root, avatarX + kAvatar - 50, avatarY + kAvatar - 50, 60, 60);
    Paint(badge, art.badge1, Color::white());
    badge->SetActive(false);
    pac->Position = badge;
    pac->PositionSprites = {art.badge1, art.badge2, art.badge3, art.badge4};

    auto* left = Box("LeftRoom", root, avatarX, avatarY + kAvatar / 2 - 30, kAvatar, 60);
    Paint(left, art.rounded, Color(0, 0, 0, 0.7f));
    Label(Fill("Label", left), "LEFT", 32, Color::white(), TextAnchor::MiddleCenter, true);
    left->SetActive(false);
    pac->leftRoomObject = left;

    pac->PlayerLeftRoomAudio = Sound(root, "LeftRoomSound", art.left, mixer);

    // Chat bubble over the avatar, hidden until a message arrives.
    out.bubble = Box("ChatBubble", root, avatarX, -70, 260, 70);
    out.bubbleImage = Fill("Image", out.bubble);
    Paint(out.bubbleImage, art.rounded, Color::white());
    out.bubbleText = Fill("Text", out.bubble);
    Label(out.bubbleText, "", 28, Color::black());
    out.bubble->SetActive(false);
    return out;
}

// The four seat panels with their dice, handed to the match controller by
// screen position.
void BuildSeats(GameObject* page, const std::shared_ptr<engine::AudioMixer>& mixer, GameGUIController* gui,
                LudoGameSceneObjects& out) {
    // p is the same screen position in every array filled here, so one index finds all the parts
    // of a seat.
    for (int p = 0; p < 4; ++p) {
        SeatParts seat = BuildSeat(page, p, mixer);
        out.panels[p] = seat.panel;
        out.rings[p] = seat.ring;
        const bool right = p == 2 || p == 3;
        // The die is a child of the panel root, so its parent carries the PlayerAvatarController.
        // It also takes the object with the board controller, so the board must be built already.
        out.dice[p] = BuildDice(seat.diceHolder, "Dice " + std::to_string(p), out.board.gameSpecific, 110);
        auto* diceRect = engine::GetRectTransform(out.dice[p]->gameObject());
        // The die is placed from the panel's middle, not its corner: an offset of 185 puts its
        // centre at x 445 on the left seats, and -185 puts it at x 75 on the right.
        diceRect->SetAnchoredPosition({right ? -kPanelSize.x / 2 + 75 : kPanelSize.x / 2 - 75, 0});
        AttachSeatDice(out.board, p, out.dice[p]->gameObject());

        gui->Players[p] = seat.panel->gameObject();
        gui->PlayersTimers[p] = seat.ring->gameObject();
        gui->PlayersChatBubbles[p] = seat.bubble;
        gui->PlayersChatBubblesText[p] = seat.bubbleText;
        gui->PlayersChatBubblesImage[p] = seat.bubbleImage;
        gui->PlayersDices[p] = out.dice[p]->gameObject();
        gui->HomeLockObjects[p] = out.board.homeLocks[p];
        gui->PlayersAvatarsButton[p] = seat.avatarButton;
        // Pawns are appended in order 0..3, so the array has to be empty beforehand for pawn i to
        // sit at index i.
        for (auto* pawn : out.board.pawns[p]) gui->PlayersPawns[p].objectsArray.emplace_back(pawn);
    }
}

struct HeaderButtons {
    engine::Button* menu = nullptr;
    engine::Button* chat = nullptr;
};

// Menu, prize, game clock, ping and chat along the top edge.
HeaderButtons BuildHeader(GameObject* page, GameGUIController* gui) {
    auto& art = Art();
    auto* top = engine::CreateUiObject("PrizeTopBar", page);
    {
        auto* r = engine::GetRectTransform(top);
        // Anchored to both top corners with no extra width, so the bar spans the page and hangs
        // 150 down from its top edge.
        r->SetAnchors({0, 1}, {1, 1});
        r->SetPivot({0.5f, 1});
        r->SetSizeDelta({0, 150});
        r->SetAnchoredPosition({0, 0});
    }
    Paint(top, nullptr, kHeader);
    gui->PrizeTopBar = top;

    HeaderButtons out;
    // From left to right the pieces take x 20..170, 190..490, 510..720, 730..860 and 880..1060.
    out.menu = TextButton("MenuButton", top, 20, 35, 150, 80, "MENU", kWindow);
    auto* prize = Box("Prize", top, 190, 15, 300, 120);
    Label(Box("Caption", prize, 0, 0, 300, 44), "PRIZE", 30, Color(1, 1, 1, 0.7f));
    gui->firstPrizeText =
        Label(Box("FirstPrize", prize, 0, 44, 300, 64), "0 INR", 44, kGold, TextAnchor::MiddleCenter, true);
    auto* second = Box("SecondPrize", top, 190, 112, 300, 34);
    Label(second, "", 26, Color::white());
    gui->SecondPrizeObject = second;

    auto* clockPanel = Box("GameClock", top, 510, 30, 210, 90);
    Paint(clockPanel, art.rounded, kWindow);
    gui->TimerText =
        Label(Fill("TimerText", clockPanel), "05 : 00", 40, Color::white(), TextAnchor::MiddleCenter, true);
    clockPanel->SetActive(false);

    gui->PingText = Label(Box("Ping", top, 730, 50, 130, 50), "", 28, Color(1, 1, 1, 0.75f));

    out.chat = TextButton("ChatButton", top, 880, 35, 180, 80, "CHAT", kWindow);
    gui->ChatButton = out.chat->gameObject();
    return out;
}

struct MenuButtons {
    engine::Button* mute = nullptr;
    engine::Button* unmute = nullptr;
    engine::Button* tips = nullptr;
    engine::Button* leave = nullptr;
};

// The chat window and the menu the MENU button drops down.
MenuButtons BuildChatAndMenu(GameObject* page, GameGUIController* gui) {
    auto& art = Art();
    auto* chat = Box("ChatWindow", page, 300, 170, 760, 420);
    Paint(chat, art.rounded, kWindow, true);
    Label(Box("Title", chat, 0, 20, 760, 60), "Chat", 38, Color::white(), TextAnchor::MiddleCenter, true);
    chat->SetActive(false);
    gui->ChatWindow = chat;

    // Four rows of 76, gaps of 16 and a margin of 20 at each end give the height: 20 + 304 + 48 +
    // 20 = 392. Another row needs 92 more.
    auto* dropdown = Box("Dropdown", page, 20, 160, 320, 392);
    Paint(dropdown, art.rounded, kWindow, true);
    MenuButtons out;
    out.mute = TextButton("Mute", dropdown, 20, 20, 280, 76, "Sound off", kHeader);
    out.unmute = TextButton("Unmute", dropdown, 20, 112, 280, 76, "Sound on", kHeader);
    out.tips = TextButton("Tips", dropdown, 20, 204, 280, 76, "Tips", kHeader);
    out.leave = TextButton("Exit", dropdown, 20, 296, 280, 76, "Exit match", kSeatColour[1]);
    dropdown->SetActive(false);
    gui->dropdownBtn = dropdown;
    gui->TIPButtonObject = out.tips->gameObject();
    return out;
}

// The two windows that still get a Button after they are built; the others are reached through the
// match controller.
struct MatchWindows {
    GameObject* tips = nullptr;
    GameObject* missed = nullptr;
};

// The windows the match controller opens over the board: tips, starting,
// connection lost, no internet, missed turn, reconnecting and the result rows.
MatchWindows BuildMatchWindows(GameObject* page, GameGUIController* gui) {
    auto& art = Art();
    // Reused by each Window call, so a window's contents must be added before the next call
    // overwrites it.
    GameObject* body = nullptr;
    MatchWindows out;
    out.tips = Window("Tips", page, 800, 420, &body);
    Label(Box("Text", body, 40, 40, 720, 340),
          "Roll the dice when your ring glows, then tap a lit pawn. Captures send a pawn back to its base.", 34,
          Color::white(), TextAnchor::MiddleCenter);
    gui->TIPObject = out.tips;

    // Unlike the others this is a plain fill of the page and is left switched on, so it covers the
    // board and takes its taps until something hides it.
    auto* starting = Fill("StartingWindow", page);
    Paint(starting, nullptr, kShade, true);
    Label(Box("Text", starting, 0, kHeight / 2 - 60, kWidth, 120), "Starting the match...", 52, Color::white(),
          TextAnchor::MiddleCenter, true);
    gui->StartingWindow = starting;

    auto* lost = Window("ConnectionLost", page, 860, 320, &body);
    gui->connectiontext =
        Label(Box("Text", body, 40, 40, 780, 240), "", 38, Color::white(), TextAnchor::MiddleCenter, true);
    gui->connectionLostwindow = lost;

    auto* noInternet = Box("NoInternet", page, 140, 160, 800, 80);
    Paint(noInternet, art.rounded, Color::Rgb(200, 40, 40));
    Label(Fill("Text", noInternet), "No internet connection", 36, Color::white(), TextAnchor::MiddleCenter, true);
    noInternet->SetActive(false);
    gui->NointernetWindow = noInternet;

    out.missed = Window("MissedWindow", page, 760, 240, &body);
    Label(Fill("Text", body), "You missed your turn!", 44, Color::white(), TextAnchor::MiddleCenter, true);
    gui->MissedWindow = out.missed;
    // Both fields point to one window, so hiding it through either hides it for both.
    gui->skipwindow = out.missed;

    auto* reconnect = Window("ReconnectChoice", page, 760, 300, &body);
    Label(Fill("Text", body), "Reconnecting...", 44, Color::white(), TextAnchor::MiddleCenter, true);
    gui->reconnectChoicePopup = reconnect;

    // Result rows the finish flow fills.
    gui->positionwindow = Window("PositionWindow", page, 800, 520, &body);
    // Rows are 100 apart; the last runs from 360 to 440, inside the height of 520. Index i ties a
    // row's name to its score.
    for (int i = 0; i < 4; ++i) {
        gui->playersname[i] = Label(Box("Name " + std::to_string(i), body, 60, 60 + i * 100.0f, 460, 80), "", 38,
                                    Color::white(), TextAnchor::MiddleLeft);
        gui->ps[i] = Label(Box("Score " + std::to_string(i), body, 540, 60 + i * 100.0f, 200, 80), "", 38, kGold,
                           TextAnchor::MiddleRight, true);
    }
    return out;
}

struct PlayerInfoParts {
    GameObject* window = nullptr;
    engine::Button* close = nullptr;
};

// Player info: the controller's object holds the window, so the controller
// starts while the window is still closed.
PlayerInfoParts BuildPlayerInfo(GameObject* page, GameGUIController* gui) {
    auto& art = Art();
    GameObject* body = nullptr;
    auto* infoHolder = Fill("PlayerInfo", page);
    auto* info = infoHolder->AddComponent<PlayerInfoController>();
    PlayerInfoParts out;
    out.window = Window("Window", infoHolder, 760, 560, &body);
    auto* infoAvatar = Box("Avatar", body, 290, 50, 180, 180);
    Paint(infoAvatar, art.disc, Color::Rgb(200, 210, 230));
    info->avatar = infoAvatar;
    info->playername =
        Label(Box("Name", body, 40, 250, 680, 70), "", 44, Color::white(), TextAnchor::MiddleCenter, true);
    // ADD FRIEND and EDIT take the same box, so when both are active the later one, EDIT, covers
    // the other.
    info->addFriendButton = TextButton("AddFriend", body, 60, 350, 300, 90, "ADD FRIEND", kSeatColour[2])->gameObject();
    info->editProfileButton = TextButton("EditProfile", body, 60, 350, 300, 90, "EDIT", kSeatColour[0])->gameObject();
    out.close = TextButton("Close", body, 400, 350, 300, 90, "CLOSE", kSeatColour[1]);
    info->window = out.window;
    // The match controller gets the holder, where the PlayerInfoController sits, and not the
    // window inside it.
    gui->PlayerInfoWindow = infoHolder;
    return out;
}

}  // namespace

LudoGameSceneObjects BuildLudoGameScene() {
    auto& art = Art();
    LudoGameSceneObjects out;

    // MasterVolume is exposed by name, so the volume can be changed through the mixer without
    // touching each source.
    auto mixer = std::make_shared<engine::AudioMixer>("LudoMixer");
    mixer->ExposeVolume("MasterVolume", 0);

    auto [canvas, page] = kit::MakePortraitPage(kWidth, kHeight);
    out.canvas = canvas;

    // The content is laid out on a fixed portrait page centred on the screen.
    Paint(Fill("Background", page), nullptr, kBackground);

    auto* guiObject = engine::CreateUiObject("GameGui", page);
    // Made early because the later steps store their parts in it, and the board takes its object
    // as gameGui.
    auto* gui = guiObject->AddComponent<GameGUIController>();
    out.gui = gui;
    gui->f = "DejaVuSans";
    gui->audioMixer = mixer;
    gui->myTurnSource = Sound(guiObject, "MyTurnSound", art.myTurn, mixer);
    gui->oppoTurnSource = Sound(guiObject, "OpponentTurnSound", art.oppoTurn, mixer);
    gui->WinSound = Sound(guiObject, "WinSound", art.win, mixer);

    // The board is built 600 units wide and this frame is 1040, so filling it means a scale of
    // about 1.73. The board controller does the fitting, with the frame as its scaler.
    auto* frame = Box("BoardFrame", page, (kWidth - kBoardSide) / 2, kBoardTop, kBoardSide, kBoardSide);
    LudoBoardOptions boardOptions;
    boardOptions.scaler = frame;
    boardOptions.gameGui = guiObject;
    out.board = BuildLudoBoard(frame, boardOptions);

    // Comes after the board also for drawing: the lower seats' chat bubbles, at y 1430..1500,
    // reach over the board's frame, which ends at 1480.
    BuildSeats(page, mixer, gui, out);

    // Has the width of the local player's panel and sits 20 below its lower edge at 1750.
    auto* myDice = Box("MyDice", page, 20, 1770, kPanelSize.x, 70);
    Paint(myDice, art.rounded, kGold);
    Label(Fill("Label", myDice), "YOUR TURN", 38, kHeader, TextAnchor::MiddleCenter, true);
    myDice->SetActive(false);
    gui->MyDice = myDice;

    const HeaderButtons header = BuildHeader(page, gui);
    const MenuButtons menu = BuildChatAndMenu(page, gui);
    const MatchWindows windows = BuildMatchWindows(page, gui);
    const PlayerInfoParts info = BuildPlayerInfo(page, gui);

    // The finish window, drawn over everything when it opens.
    GameFinishWindowView finish = BuildGameFinishWindow(page);
    gui->GameFinishWindow = finish.root;
    gui->GameFinishTitle = finish.title;
    gui->ScreenShotController = engine::CreateUiObject("ScreenShotController", page);
    gui->ScreenShotController->AddComponent<ScreenShotShare>();

    using Gui = GameGUIController;
    // The finish window and the menu call the same method with opposite flags: true from here,
    // false from the menu's exit button.
    kit::Bind(finish.exitButton, gui, "LeaveGame", [](Gui& g) { g.LeaveGame(true); });
    kit::Bind(finish.shareButton, gui, "ShareScreenShot", [](Gui& g) { g.ShareScreenShot(); });
    kit::Bind(menu.leave, gui, "LeaveGame", [](Gui& g) { g.LeaveGame(false); });
    kit::Bind(header.menu, gui, "ShowHideDropdown", [](Gui& g) { g.ShowHideDropdown(); });
    kit::Bind(header.chat, gui, "ShowHideChatWindow", [](Gui& g) { g.ShowHideChatWindow(); });
    // Two buttons with fixed flags, not a toggle, so pressing one twice asks for the same state
    // again.
    kit::Bind(menu.mute, gui, "SetMute", [](Gui& g) { g.SetMute(true); });
    kit::Bind(menu.unmute, gui, "SetMute", [](Gui& g) { g.SetMute(false); });
    kit::Bind(menu.tips, gui, "TIPButton", [](Gui& g) { g.TIPButton(); });
    // The tips window is itself a button and calls the same method as the Tips entry in the menu.
    kit::Bind(windows.tips->AddComponent<engine::Button>(), gui, "TIPButton", [](Gui& g) { g.TIPButton(); });
    windows.missed->AddComponent<engine::Button>();  // swallows taps while shown
    // Hides only the inner window; its holder stays active, and with it the PlayerInfoController.
    kit::Hides(info.close, info.window);
    return out;
}

// The callback builds the objects anew whenever it runs. It drops the returned struct, which is
// just a set of pointers; the controllers keep their own references to the parts.
void RegisterLudoGameScene(engine::Engine& engine) {
    engine.RegisterScene(kLudoGameScene, [] { BuildLudoGameScene(); });
}

}  // namespace orvistar
