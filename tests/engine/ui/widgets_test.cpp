/*
 * Builds small widget trees under the fixture's canvas, calls the widgets directly and checks
 * their state, geometry and the callbacks they made. Listeners write into locals of the test, so
 * the expected lists pin down both the order of calls and the absence of unwanted ones. Some
 * effects must show as soon as a setter returns, while others are only due after a frame, and
 * there the test steps the harness before it looks. The event tests need no canvas. The scroll and
 * carousel tests share builders whose sizes give round offsets, and the pointers those return
 * refer to objects in the current test's canvas tree.
 */
#include <string>
#include <vector>

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace uitest;

namespace {

using WidgetTest = UiTest;

// ---- listeners ----

TEST(UiEventTest, NamedListenersAreSceneBindingsAndRemoveAllDropsBothKinds) {
    UiEvent<> e;
    std::vector<std::string> calls;
    e.AddListener([&] { calls.push_back("anon"); });
    e.AddListener([&] { calls.push_back("v1"); }, "V1Conterst");
    e.AddListener([&] { calls.push_back("v3"); }, "V3Conterst");
    // Both kinds of listener count here, but the persistent count and its indexes cover only the
    // named ones. Index 0 is therefore "V1Conterst", although an unnamed listener was added before
    // it.
    EXPECT_EQ(e.GetListenerCount(), 3);
    EXPECT_EQ(e.GetPersistentEventCount(), 2);
    EXPECT_EQ(e.GetPersistentMethodName(0), "V1Conterst");
    EXPECT_EQ(e.GetPersistentMethodName(1), "V3Conterst");
    // Index 2 is one past the last named listener and gives an empty string, so callers may probe
    // beyond the end.
    EXPECT_EQ(e.GetPersistentMethodName(2), "");
    EXPECT_EQ(e.listenerNames(), (std::vector<std::string>{"V1Conterst", "V3Conterst"}));
    e.Invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"anon", "v1", "v3"}));

    e.RemoveListener("V1Conterst");
    EXPECT_FALSE(e.HasListenerNamed("V1Conterst"));
    EXPECT_TRUE(e.HasListenerNamed("V3Conterst"));

    e.RemoveAllListeners();
    EXPECT_EQ(e.GetListenerCount(), 0);
    EXPECT_EQ(e.GetPersistentEventCount(), 0);
    calls.clear();
    e.Invoke();
    EXPECT_TRUE(calls.empty());
}

// Adding and removing during a call behave differently. In Invoke(1) the first listener drops
// `second` before its turn, so -1 is never recorded, and the listener it adds is not called in
// that round. Invoke(2) records 2, then 102 from the listener added in round one; the one added
// during round two has to wait again.
TEST(UiEventTest, ChangesWhileFiringApplyFromTheNextInvoke) {
    UiEvent<int> e;
    std::vector<int> seen;
    Subscription second;
    e.AddListener([&](int v) {
        seen.push_back(v);
        second.Reset();
        e.AddListener([&](int w) { seen.push_back(100 + w); });
    });
    second = e.Subscribe([&](int v) { seen.push_back(-v); });
    e.Invoke(1);
    EXPECT_EQ(seen, (std::vector<int>{1}));
    seen.clear();
    e.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{2, 102}));
}

// The handler overwrites the event that holds it and then goes on using its captures, so Invoke
// has to keep the running handler alive until it returns. The replacement must not run in the same
// round, which is why `later` is still 0 after the first Invoke.
TEST_F(WidgetTest, ReplacingAClickEventFromItsOwnHandlerIsSafe) {
    auto* button = Node(canvasObject, "b", {})->AddComponent<Button>();
    int later = 0;
    button->onClick.AddListener(
        [&] {
            button->onClick = Button::ButtonClickedEvent{};
            button->onClick.AddListener([&] { ++later; }, "Replacement");
        },
        "Original");
    button->onClick.Invoke();
    EXPECT_EQ(later, 0);
    EXPECT_EQ(button->onClick.listenerNames(), (std::vector<std::string>{"Replacement"}));
    button->onClick.Invoke();
    EXPECT_EQ(later, 1);
}

// ---- button tint ----

TEST_F(WidgetTest, ButtonTintFollowsInteractableAndCanvasGroup) {
    GameObject* go = Node(canvasObject, "b", {});
    // The image is added before the button, which takes it as its target graphic without being
    // told to.
    auto* image = go->AddComponent<Image>();
    image->color = Color{0.2f, 0.4f, 0.6f, 1};
    auto* button = go->AddComponent<Button>();
    EXPECT_EQ(button->targetGraphic(), image);
    EXPECT_EQ(image->tint(), button->colors.normalColor);
    button->SetInteractable(false);
    EXPECT_EQ(image->tint(), button->colors.disabledColor);
    EXPECT_EQ(image->color, (Color{0.2f, 0.4f, 0.6f, 1}));  // the app's colour is left alone
    button->SetInteractable(true);
    auto* group = canvasObject->AddComponent<CanvasGroup>();
    group->interactable = false;
    // The query sees the group on the parent canvas at once, while the tint only catches up in the
    // next frame. Code that needs the present state should ask IsInteractable rather than look at
    // the tint.
    EXPECT_FALSE(button->IsInteractable());
    h.Step();  // groups are followed once per frame
    EXPECT_EQ(image->tint(), button->colors.disabledColor);
    group->interactable = true;
    h.Step();
    EXPECT_EQ(image->tint(), button->colors.normalColor);
}

// ---- toggles ----

TEST_F(WidgetTest, ToggleNotifiesOnlyWhenAskedTo) {
    GameObject* go = Node(canvasObject, "t", {});
    auto* toggle = go->AddComponent<Toggle>();
    auto* check = Node(go, "Checkmark", {})->AddComponent<Image>();
    toggle->SetGraphic(check);
    std::vector<bool> seen;
    toggle->onValueChanged.AddListener([&](bool v) { seen.push_back(v); });
    toggle->SetIsOn(true);
    toggle->SetIsOn(true);  // no change, no call
    toggle->SetIsOnWithoutNotify(false);
    EXPECT_FALSE(toggle->isOn());
    // The checkmark follows the state even when the change is silent; only the callback is left
    // out.
    EXPECT_FLOAT_EQ(check->fadeAlpha(), 0);
    toggle->SetIsOn(true);
    EXPECT_FLOAT_EQ(check->fadeAlpha(), 1);
    // The two entries come from the first and the last SetIsOn(true). The silent switch to false
    // between them is not recorded, but it is what makes the last call a real change.
    EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

TEST_F(WidgetTest, ToggleGroupKeepsOneOn) {
    auto* group = Node(canvasObject, "dots", {})->AddComponent<ToggleGroup>();
    std::vector<Toggle*> t;
    for (int i = 0; i < 3; ++i) {
        auto* toggle = Node(group->gameObject(), "dot" + std::to_string(i), {})->AddComponent<Toggle>();
        // Membership comes from this call; being a child of the group's object is not what the
        // test relies on.
        toggle->SetGroup(group);
        t.push_back(toggle);
    }
    h.Step();  // the group starts: with none on, the first is switched on
    EXPECT_TRUE(t[0]->isOn());
    // Switching one toggle on turns the previous one off, so the group never needs a separate call
    // to clear the old choice.
    t[2]->SetIsOn(true);
    EXPECT_FALSE(t[0]->isOn());
    EXPECT_TRUE(t[2]->isOn());
    EXPECT_EQ(group->ActiveToggles(), (std::vector<Toggle*>{t[2]}));

    t[2]->SetIsOn(false);  // the only one on cannot be switched off
    EXPECT_TRUE(t[2]->isOn());

    group->allowSwitchOff = true;
    t[2]->SetIsOn(false);
    EXPECT_FALSE(group->AnyTogglesOn());

    // allowSwitchOff is still true here, so the group may end with none on. A toggle that was
    // switched on silently has to be cleared as well.
    t[1]->SetIsOnWithoutNotify(true);
    group->SetAllTogglesOff(false);
    EXPECT_FALSE(group->AnyTogglesOn());
}

// ---- slider ----

TEST_F(WidgetTest, SliderClampsRoundsAndNotifiesOnlyWhenAsked) {
    GameObject* go = Node(canvasObject, "s", At(0, 0, 400, 40));
    auto* slider = go->AddComponent<Slider>();
    // The area stretches over the whole slider with no size of its own, so it is 400 wide and the
    // fill's width can be read straight from the value.
    GameObject* area = Node(go, "Fill Area", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    auto* fill = GetRectTransform(Node(area, "Fill", {{0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}));
    slider->SetFillRect(fill);
    slider->SetMaxValue(10);
    std::vector<float> seen;
    slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });

    slider->SetValueWithoutNotify(2.5f);
    EXPECT_FLOAT_EQ(slider->value(), 2.5f);
    EXPECT_TRUE(seen.empty());
    // The slider sizes the fill by moving its right anchor: 2.5 in a range of 0 to 10 gives 0.25,
    // and 0.25 of 400 is the width of 100 checked next.
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.25f);
    EXPECT_FLOAT_EQ(fill->rect().width, 100);

    slider->SetValue(20);
    EXPECT_FLOAT_EQ(slider->value(), 10);
    slider->SetValue(-3);
    EXPECT_FLOAT_EQ(slider->value(), 0);
    slider->SetWholeNumbers(true);
    // Whole numbers round to the nearest, not down: 6.6 becomes 7, and the normalised value is
    // then worked out from the rounded 7.
    slider->SetValue(6.6f);
    EXPECT_FLOAT_EQ(slider->value(), 7);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.7f);
    slider->SetMaxValue(5);  // the value is clamped into the new range, with notice
    EXPECT_FLOAT_EQ(slider->value(), 5);
    // Listeners get the value after clamping and rounding: 20 arrives as 10, -3 as 0 and 6.6 as 7.
    // The 5 comes from shrinking the range, and the silent 2.5 is missing.
    EXPECT_EQ(seen, (std::vector<float>{10, 0, 7, 5}));
}

// An image of type Filled is driven through its fill amount. The slider keeps its default range of
// 0 to 1, so the value 0.3 is also the amount.
TEST_F(WidgetTest, SliderFilledImageGetsTheFillAmount) {
    GameObject* go = Node(canvasObject, "s", At(0, 0, 400, 40));
    auto* slider = go->AddComponent<Slider>();
    GameObject* fillGo = Node(go, "Fill", {});
    auto* img = fillGo->AddComponent<Image>();
    img->type = Image::Type::Filled;
    slider->SetFillRect(GetRectTransform(fillGo));
    slider->SetValue(0.3f);
    EXPECT_FLOAT_EQ(img->fillAmount(), 0.3f);
}

// ---- dropdown ----

TEST_F(WidgetTest, DropdownValueRefreshAndNotify) {
    GameObject* go = Node(canvasObject, "dd", At(100, 1500, 400, 80));
    go->AddComponent<Image>();
    auto* dd = go->AddComponent<Dropdown>();
    auto* caption = Node(go, "Label", {})->AddComponent<Text>();
    dd->SetCaptionText(caption);
    std::vector<int> seen;
    dd->onValueChanged.AddListener([&](int v) { seen.push_back(v); });

    dd->SetValue(2);  // no options yet: ignored
    EXPECT_EQ(dd->value(), 0);
    // Adding options refreshes the caption by itself, so the current value 0 shows as "India"
    // without a call to RefreshShownValue.
    dd->AddOptions(std::vector<std::string>{"India", "Bangladesh", "Nepal"});
    EXPECT_EQ(caption->text(), "India");
    dd->SetValueWithoutNotify(1);
    EXPECT_EQ(caption->text(), "Bangladesh");
    EXPECT_TRUE(seen.empty());
    // Once there are options, an index past the end is clamped to the last one instead of ignored:
    // 5 with three options becomes 2.
    dd->SetValue(5);
    EXPECT_EQ(dd->value(), 2);
    EXPECT_EQ(dd->selectedText(), "Nepal");
    dd->options[2].text = "Nepal (NP)";
    EXPECT_EQ(caption->text(), "Nepal");  // shown text changes only on refresh
    dd->RefreshShownValue();
    EXPECT_EQ(caption->text(), "Nepal (NP)");
    dd->ClearOptions();
    EXPECT_EQ(caption->text(), "");
    EXPECT_EQ(dd->value(), 0);
    // Only the clamped 2 was reported. The call made without options, the silent 1 and the fall
    // back to 0 in ClearOptions tell the listeners nothing.
    EXPECT_EQ(seen, (std::vector<int>{2}));
}

TEST_F(WidgetTest, DropdownListShowsOptionsAndPicksOne) {
    GameObject* go = Node(canvasObject, "dd", At(100, 1500, 400, 80));
    go->AddComponent<Image>();
    auto* dd = go->AddComponent<Dropdown>();
    // This text serves as a pattern: its font size and colour must turn up on the label of each
    // row in the open list.
    auto* style = Node(go, "ItemStyle", {})->AddComponent<Text>();
    style->SetFontSize(33);
    style->color = Color::blue();
    dd->SetItemText(style);
    dd->AddOptions(std::vector<std::string>{"A", "B", "C"});
    int changed = -1;
    dd->onValueChanged.AddListener([&](int v) { changed = v; });

    dd->Show();
    ASSERT_TRUE(dd->IsExpanded());
    GameObject* list = dd->listObject();
    ASSERT_NE(list, nullptr);
    // Opens under the dropdown, as wide as it.
    Rect lr = GetRectTransform(list)->worldRect();
    EXPECT_NEAR(lr.x, 100, 0.01);
    EXPECT_NEAR(lr.width, 400, 0.01);
    // The dropdown spans y 1500 to 1580, so a list opening downwards has its top edge at 1500, the
    // dropdown's bottom.
    EXPECT_NEAR(lr.yMax(), 1500, 0.01);
    auto items = list->GetComponentsInChildren<Button>();
    ASSERT_EQ(items.size(), 3u);
    auto* label = items[1]->GetComponentInChildren<Text>();
    EXPECT_EQ(label->text(), "B");
    EXPECT_EQ(label->fontSize(), 33);
    EXPECT_EQ(label->color, Color::blue());

    // Picking a row reports its index and closes the list within the click. The list object itself
    // is only required to be gone after the next frame.
    items[1]->onClick.Invoke();
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(dd->IsExpanded());
    h.Step();
    EXPECT_EQ(GameObject::Find("Dropdown List"), nullptr);
}

TEST_F(WidgetTest, DropdownListOpensUpwardsAtTheBottomOfTheScreen) {
    // Only 50 units lie below this dropdown, so the list opens from its top edge instead: 50 + 80
    // = 130 is the list's bottom.
    GameObject* go = Node(canvasObject, "dd", At(100, 50, 400, 80));
    go->AddComponent<Image>();
    auto* dd = go->AddComponent<Dropdown>();
    dd->AddOptions(std::vector<std::string>{"A", "B", "C"});
    dd->Show();
    Rect lr = GetRectTransform(dd->listObject())->worldRect();
    EXPECT_NEAR(lr.yMin(), 130, 0.01);
    EXPECT_NEAR(lr.height, 3 * dd->itemHeight, 0.01);
}

// ---- input field ----

struct ValidationCase {
    InputField::ContentType type;
    const char* typed;
    const char* expected;
};

// Each row of the table runs as a separate test on a fresh canvas, so no text or content type
// carries over from one row to the next.
class InputFieldValidationTest : public UiTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(InputFieldValidationTest, TypedTextIsValidated) {
    const auto& c = GetParam();
    auto* field = Node(canvasObject, "f", {})->AddComponent<InputField>();
    field->SetContentType(c.type);
    field->ActivateInputField();
    // The whole string arrives in one call, yet the rules apply character by character: a refused
    // character is skipped and the rest still goes in.
    field->OnTextInput(c.typed);
    EXPECT_EQ(field->text(), c.expected);
    // Text set in code goes through the same rules.
    field->SetText(c.typed);
    EXPECT_EQ(field->text(), c.expected);
}

using CT = InputField::ContentType;
// A minus or plus counts only in first place, so "-12-3a4.5" gives -12345. Decimals turn a comma
// into a point and keep just the first separator, so "-1.2.3,4x" gives -1.234. Alphanumeric drops
// the accented letter, as it accepts plain ASCII only. Names get a capital at the start, lose the
// doubled space and the hyphen, and keep the letter after the apostrophe small. An address loses
// the second dot in a row, the second at sign and the trailing space. Passwords keep their space.
INSTANTIATE_TEST_SUITE_P(Table, InputFieldValidationTest,
                         ::testing::Values(ValidationCase{CT::Standard, "Any <b>thing</b> 1!", "Any <b>thing</b> 1!"},
                                           ValidationCase{CT::IntegerNumber, "-12-3a4.5", "-12345"},
                                           ValidationCase{CT::DecimalNumber, "-1.2.3,4x", "-1.234"},
                                           ValidationCase{CT::DecimalNumber, "12,5", "12.5"},
                                           ValidationCase{CT::Alphanumeric, "ab C-9_\xC3\xA9", "abC9"},
                                           ValidationCase{CT::Name, "john  o'neil-smith", "John O'neilsmith"},
                                           ValidationCase{CT::EmailAddress, "a..b@c@d.com ", "a.b@cd.com"},
                                           ValidationCase{CT::Password, "s3cr et", "s3cr et"},
                                           ValidationCase{CT::Pin, "12-34a", "1234"},
                                           ValidationCase{CT::PhoneNumber, "+91 98+76-5", "+9198765"}));

TEST_F(WidgetTest, InputFieldCharacterLimitCountsCharacters) {
    auto* field = Node(canvasObject, "f", {})->AddComponent<InputField>();
    field->SetCharacterLimit(4);
    field->ActivateInputField();
    // Each accented letter takes two bytes in UTF-8, so the four characters kept are six bytes
    // long. A limit that counted bytes would stop after "ab" and one accented letter.
    field->OnTextInput("ab\xC3\xA9\xC3\xA9xyz");  // a b e-acute e-acute x y z
    EXPECT_EQ(field->text(), "ab\xC3\xA9\xC3\xA9");
    field->SetText("123456");
    EXPECT_EQ(field->text(), "1234");
    // Lowering the limit cuts the text already in the field, without waiting for the next edit.
    field->SetCharacterLimit(2);
    EXPECT_EQ(field->text(), "12");
    // Zero means no limit, not an empty field.
    field->SetCharacterLimit(0);
    field->SetText("123456");
    EXPECT_EQ(field->text(), "123456");
}

TEST_F(WidgetTest, PasswordShowsAsterisksAndPlaceholderFollowsEmptiness) {
    GameObject* go = Node(canvasObject, "f", {});
    auto* field = go->AddComponent<InputField>();
    auto* shown = Node(go, "Text", {})->AddComponent<Text>();
    auto* hint = Node(go, "Placeholder", {})->AddComponent<Text>();
    field->SetTextComponent(shown);
    field->SetPlaceholder(hint);
    EXPECT_FALSE(shown->richText());  // typed markup is shown as typed
    EXPECT_TRUE(hint->enabled());
    field->SetContentType(CT::Password);
    // Four characters in five bytes: the mask must show one asterisk per character, while text()
    // still returns what was set.
    field->SetText("p\xC3\xA4ss");
    EXPECT_EQ(shown->text(), "****");
    EXPECT_EQ(field->text(), "p\xC3\xA4ss");
    EXPECT_FALSE(hint->enabled());
    // The shown text is rebuilt when the content type changes, so leaving Password reveals the
    // same text without setting it again.
    field->SetContentType(CT::Standard);
    EXPECT_EQ(shown->text(), "p\xC3\xA4ss");
    field->SetText("");
    EXPECT_TRUE(hint->enabled());
}

TEST_F(WidgetTest, InputFieldEventsAndEditingKeys) {
    auto* field = Node(canvasObject, "f", {})->AddComponent<InputField>();
    std::vector<std::string> log;
    field->onValueChanged.AddListener([&](std::string s) { log.push_back("change:" + s); });
    field->onEndEdit.AddListener([&](std::string s) { log.push_back("end:" + s); });
    field->onSelect.AddListener([&](std::string s) { log.push_back("select:" + s); });
    field->onDeselect.AddListener([&](std::string s) { log.push_back("deselect:" + s); });
    field->SetTextWithoutNotify("ac");

    field->Select();
    EXPECT_TRUE(field->isFocused());
    EXPECT_EQ(field->caretPosition(), 2);
    // The caret starts at 2, after "ac". Left moves it to 1, so "b" lands in the middle and gives
    // "abc". End and Backspace then remove the "c", and Home and Delete remove the "a", leaving
    // "b". Moving the caret reports no change.
    field->OnKeyDown(KeyCode::LeftArrow);
    field->OnTextInput("b");
    field->OnKeyDown(KeyCode::End);
    field->OnKeyDown(KeyCode::Backspace);
    field->OnKeyDown(KeyCode::Home);
    field->OnKeyDown(KeyCode::Delete);
    // In a single-line field Return finishes the edit and also clears the selection. The end of
    // the edit is reported before the deselect, and both carry the final text.
    field->OnKeyDown(KeyCode::Return);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(EventSystem::current().currentSelectedGameObject(), nullptr);
    EXPECT_EQ(log,
              (std::vector<std::string>{"select:ac", "change:abc", "change:ab", "change:b", "end:b", "deselect:b"}));

    field->readOnly = true;
    field->Select();
    field->OnTextInput("x");
    EXPECT_EQ(field->text(), "b");
    // The field belongs to the fixture and outlives this body's locals, and its handlers hold
    // `log` by reference. Left focused, it could call them during teardown, when `log` no longer
    // exists.
    EventSystem::current().SetSelectedGameObject(nullptr);  // ends the edit while `log` lives
}

TEST_F(WidgetTest, MultiLineFieldTakesNewlinesSingleLineDropsThem) {
    auto* field = Node(canvasObject, "f", {})->AddComponent<InputField>();
    // A field starts out as single-line and removes the line break without putting a space in its
    // place.
    field->SetText("a\nb");
    EXPECT_EQ(field->text(), "ab");
    field->SetLineType(InputField::LineType::MultiLineNewline);
    field->SetText("a\nb");
    EXPECT_EQ(field->text(), "a\nb");
    field->ActivateInputField();
    // With multiple lines Return is ordinary input: it goes in at the caret, which activation left
    // at the end, and the field keeps its focus.
    field->OnKeyDown(KeyCode::Return);
    EXPECT_EQ(field->text(), "a\nb\n");
    EXPECT_TRUE(field->isFocused());
}

TEST_F(WidgetTest, DisablingAFocusedFieldEndsTheEdit) {
    auto* field = Node(canvasObject, "f", {})->AddComponent<InputField>();
    std::string ended;
    field->onEndEdit.AddListener([&](std::string s) { ended = "ended:" + s; });
    field->Select();
    field->OnTextInput("42");
    // No frame is run after this, so deactivating the object must itself end the edit, report the
    // text and clear the selection.
    field->gameObject()->SetActive(false);
    EXPECT_EQ(ended, "ended:42");
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(EventSystem::current().currentSelectedGameObject(), nullptr);
}

// ---- scroll rect ----

struct ScrollFixture {
    ScrollRect* sr;
    RectTransform* content;
};

// Builds a view 400 by 500 with content hung from its top edge. Anchor and pivot are both at the
// top, so anchoredPosition.y is 0 at the top and grows as the list scrolls down, up to
// contentHeight - 500; a height of 1500 gives a range of 0 to 1000.
ScrollFixture MakeVerticalList(GameObject* canvas, float contentHeight) {
    GameObject* view = Node(canvas, "Scroll", At(0, 0, 400, 500));
    view->AddComponent<Image>();
    view->AddComponent<RectMask2D>();
    auto* sr = view->AddComponent<ScrollRect>();
    sr->horizontal = false;
    sr->movementType = ScrollRect::MovementType::Clamped;
    auto* content = GetRectTransform(Node(view, "Content", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, contentHeight}}));
    sr->SetContent(content);
    return {sr, content};
}

TEST_F(WidgetTest, ScrollRectNormalisedPositionMapsToContentOffset) {
    auto [sr, content] = MakeVerticalList(canvasObject, 1500);
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 1);  // top
    // The normalised position runs against the offset: 1 is the top and 0 the bottom. The offset
    // is (1 - position) * 1000, so 0 gives 1000 and 0.5 gives 500.
    sr->SetVerticalNormalizedPosition(0);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 1000);
    sr->SetVerticalNormalizedPosition(0.5f);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 500);
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 0.5f);
    EXPECT_FLOAT_EQ(content->anchoredPosition().x, 0);  // horizontal off: untouched
}

TEST_F(WidgetTest, ClampedScrollRectPullsContentBackInside) {
    auto [sr, content] = MakeVerticalList(canvasObject, 1500);
    // Setting the position directly goes past the scroll rect, which corrects it in the next
    // frame: 5000 comes back to 1000 and -300 to 0.
    content->SetAnchoredPosition({0, 5000});
    h.Step();
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 1000);
    content->SetAnchoredPosition({0, -300});
    h.Step();
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
    // Content shorter than the view stays at the top.
    content->SetSizeDelta({0, 200});
    content->SetAnchoredPosition({0, 40});
    h.Step();
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);
}

TEST_F(WidgetTest, ElasticScrollRectSpringsBack) {
    auto [sr, content] = MakeVerticalList(canvasObject, 1500);
    sr->movementType = ScrollRect::MovementType::Elastic;
    // This pulls the list 200 below its top edge. After one frame it must have moved towards 0
    // without reaching it, which tells a spring from a clamp.
    content->SetAnchoredPosition({0, -200});
    h.Step();
    float first = content->anchoredPosition().y;
    EXPECT_LT(first, 0);
    EXPECT_GT(first, -200);
    h.Frames(120);
    EXPECT_NEAR(content->anchoredPosition().y, 0, 1e-3);
    // The velocity is compared exactly, so the spring has to come to a full stop and not just fade
    // towards zero.
    EXPECT_EQ(sr->velocity(), (Vector2{0, 0}));
}

TEST_F(WidgetTest, WheelScrollsByTheSensitivity) {
    auto [sr, content] = MakeVerticalList(canvasObject, 1500);
    sr->scrollSensitivity = 35;
    PointerEventData e;
    // Two notches down at a sensitivity of 35 move the content by 70. Ten notches up would then
    // take it to 70 - 350 = -280, and OnScroll clamps that to 0 itself, with no frame in between.
    e.scrollDelta = {0, -2};  // wheel down: content moves up
    sr->OnScroll(e);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 70);
    e.scrollDelta = {0, 10};
    sr->OnScroll(e);
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 0);  // clamped at the top
}

// ---- page snap ----

struct SnapFixture {
    HorizontalScrollSnap* snap;
    ScrollRect* sr;
    RectTransform* content;
    // Entry i is the dot for page i; the tests index it by page number.
    std::vector<GameObject*> dots;
};

// Builds a view 1000 wide with a single row of cells of the same width. The content is anchored
// and pivoted at its left edge, so page p is in view when its x is -1000 * p. With no pages the
// content has zero width and there are no dots.
SnapFixture MakeCarousel(GameObject* canvas, int pages) {
    GameObject* view = Node(canvas, "Banner", At(40, 1000, 1000, 400));
    view->AddComponent<Image>();
    view->AddComponent<RectMask2D>();
    auto* sr = view->AddComponent<ScrollRect>();
    sr->vertical = false;
    sr->movementType = ScrollRect::MovementType::Clamped;
    auto* content =
        GetRectTransform(Node(view, "BannerGrid", {{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {1000.0f * pages, 0}}));
    auto* grid = content->gameObject()->AddComponent<GridLayoutGroup>();
    grid->cellSize = {1000, 400};
    grid->constraint = GridLayoutGroup::Constraint::FixedRowCount;
    grid->constraintCount = 1;
    for (int i = 0; i < pages; ++i)
        CreateUiObject("page" + std::to_string(i), content->gameObject())->AddComponent<Image>();
    sr->SetContent(content);
    auto* snap = view->AddComponent<HorizontalScrollSnap>();
    // The dots sit beside the banner under the canvas, so the snap component has to be given their
    // parent explicitly.
    GameObject* pagination = Node(canvas, "PaginationGrid", At(0, 0, 100, 20));
    auto* group = pagination->AddComponent<ToggleGroup>();
    std::vector<GameObject*> dots;
    for (int i = 0; i < pages; ++i) {
        GameObject* d = CreateUiObject("dot" + std::to_string(i), pagination);
        d->AddComponent<Toggle>()->SetGroup(group);
        dots.push_back(d);
    }
    snap->SetPagination(pagination->transform());
    return {snap, sr, content, dots};
}

// Expects an object from `dots`, as MakeCarousel gives each of them a Toggle.
bool DotOn(GameObject* d) { return d->GetComponent<Toggle>()->isOn(); }

TEST_F(WidgetTest, PageSnapGoesToPagesAndMarksDots) {
    auto c = MakeCarousel(canvasObject, 3);
    h.Step();
    c.snap->Init(false);
    EXPECT_EQ(c.snap->pageCount(), 3);
    EXPECT_EQ(c.snap->currentPage(), 0);
    EXPECT_FLOAT_EQ(c.content->anchoredPosition().x, 0);
    EXPECT_TRUE(DotOn(c.dots[0]));

    std::vector<int> changes;
    c.snap->onPageChange.AddListener([&](int p) { changes.push_back(p); });
    // The page number changes at once while the content is still sliding, so the offset is checked
    // only after the movement ends.
    c.snap->NextScreen();
    EXPECT_EQ(c.snap->currentPage(), 1);
    EXPECT_TRUE(c.snap->isMoving());
    ASSERT_TRUE(h.RunUntil([&] { return !c.snap->isMoving(); }, 600));
    EXPECT_FLOAT_EQ(c.content->anchoredPosition().x, -1000);
    EXPECT_TRUE(DotOn(c.dots[1]));
    EXPECT_FALSE(DotOn(c.dots[0]));

    // The first call moves on to page 2 and the second comes while that slide is running. It must
    // neither leave the last page nor disturb the movement.
    c.snap->NextScreen();
    c.snap->NextScreen();  // already at the last page
    ASSERT_TRUE(h.RunUntil([&] { return !c.snap->isMoving(); }, 600));
    EXPECT_EQ(c.snap->currentPage(), 2);
    EXPECT_FLOAT_EQ(c.content->anchoredPosition().x, -2000);

    // With true as the second argument the jump is immediate: the offset is checked without
    // running a frame.
    c.snap->GoToScreen(0, true);
    EXPECT_FLOAT_EQ(c.content->anchoredPosition().x, 0);
    c.snap->PreviousScreen();  // already at the first
    EXPECT_EQ(c.snap->currentPage(), 0);
    // One entry per real change of page. The extra steps past the last and before the first page
    // add nothing.
    EXPECT_EQ(changes, (std::vector<int>{1, 2, 0}));
}

TEST_F(WidgetTest, PageSnapRandomStartLandsOnAPage) {
    auto c = MakeCarousel(canvasObject, 4);
    h.Step();
    c.snap->Init(true);
    int page = c.snap->currentPage();
    // These checks stop the test when they fail, because the page is used below as an index into
    // the dots. The page is random, so the test only demands that offset and dot agree with it.
    ASSERT_GE(page, 0);
    ASSERT_LT(page, 4);
    EXPECT_FLOAT_EQ(c.content->anchoredPosition().x, -1000.0f * page);
    EXPECT_TRUE(DotOn(c.dots[page]));
}

// The current page stays 0 even though no page 0 exists, so callers must look at pageCount before
// using it as an index. Stepping on and asking for page 3 leave it unchanged.
TEST_F(WidgetTest, PageSnapWithNoPagesDoesNothing) {
    auto c = MakeCarousel(canvasObject, 0);
    h.Step();
    c.snap->Init(false);
    c.snap->NextScreen();
    c.snap->GoToScreen(3);
    EXPECT_EQ(c.snap->pageCount(), 0);
    EXPECT_EQ(c.snap->currentPage(), 0);
}

}  // namespace
