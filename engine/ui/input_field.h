#pragma once
// InputField: an editable single- or multi-line text.
//
// A tap selects the field (EventSystem), which focuses it: onSelect fires
// and typed text and keys (engine/input/input.h: Inject::Text / Key) go to
// it. Deselecting or Return in a single-line field ends the edit: onEndEdit,
// then onDeselect. Every change of text fires onValueChanged, except
// SetTextWithoutNotify.
//
// Content types set the line type, the on-screen keyboard kind and the
// character validation:
//   Standard, Autocorrected   anything
//   IntegerNumber             digits, '-' first
//   DecimalNumber             digits, one '.', '-' first
//   Alphanumeric              A-Z a-z 0-9
//   Name                      letters, single blanks and one apostrophe; words capitalised
//   EmailAddress              A-Z a-z 0-9 and !#$%&'*+-/=?^_`{|}~. with one '@', no '..'
//   Password                  anything, shown as asteriskChar
//   Pin                       digits, shown as asteriskChar
//   PhoneNumber               digits, '+' first
// Text set in code goes through the same validation and the character
// limit (counted in characters, 0 = none). The text component shows the
// text with rich text off, so typed markup is shown as typed.
#include <functional>
#include <string>

#include "engine/ui/selectable.h"

namespace engine {

class InputField : public Selectable, public IPointerClickHandler, public ITextInputHandler {
public:
    enum class ContentType {
        Standard,
        Autocorrected,
        IntegerNumber,
        DecimalNumber,
        Alphanumeric,
        Name,
        EmailAddress,
        Password,
        Pin,
        PhoneNumber,
        Custom
    };
    enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };
    enum class InputType { Standard, AutoCorrect, Password };
    enum class CharacterValidation { None, Integer, Decimal, Alphanumeric, Name, EmailAddress, Digits, Phone };
    enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, NumberPad, PhonePad, EmailAddress };
    using OnChangeEvent = UiEvent<std::string>;
    using SubmitEvent = UiEvent<std::string>;

    OnChangeEvent onValueChanged;
    SubmitEvent onEndEdit;
    SubmitEvent onSubmit;  // Return in a single-line field, before onEndEdit
    UiEvent<std::string> onSelect;
    UiEvent<std::string> onDeselect;
    // Optional filter after validation: returns the character to insert, 0 to refuse.
    std::function<char32_t(const std::string& text, int charIndex, char32_t addedChar)> onValidateInput;

    const std::string& text() const { return text_; }
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string value);

    ContentType contentType() const { return contentType_; }
    void SetContentType(ContentType type);
    LineType lineType() const { return lineType_; }
    void SetLineType(LineType type);
    InputType inputType() const { return inputType_; }
    CharacterValidation characterValidation() const { return validation_; }
    // Setting either of these makes the content type Custom.
    void SetInputType(InputType type);
    void SetCharacterValidation(CharacterValidation v);
    KeyboardType keyboardType = KeyboardType::Default;
    bool shouldHideMobileInput = false;

    int characterLimit() const { return characterLimit_; }
    void SetCharacterLimit(int limit);  // cuts longer text
    bool readOnly = false;
    char32_t asteriskChar = '*';
    bool multiLine() const { return lineType_ != LineType::SingleLine; }

    Text* textComponent() const { return textComponent_.get(); }
    void SetTextComponent(Text* t);
    // Shown while the text is empty.
    Graphic* placeholder() const { return placeholder_.get(); }
    void SetPlaceholder(Graphic* g);

    // In characters, 0..length.
    int caretPosition() const { return caret_; }
    void SetCaretPosition(int pos);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    // What the text component shows (asterisks for passwords).
    std::string displayText() const;
    void ForceLabelUpdate();

    // Validation of one character typed at `pos` into `text`; 0 refuses it.
    static char32_t Validate(CharacterValidation v, const std::string& text, int pos, char32_t ch);

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(std::string_view utf8) override;
    void OnKeyDown(KeyCode key) override;
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    // Inserts what validation lets through at the caret; false when nothing changed.
    bool Insert(std::string_view utf8);
    std::string Filter(std::string_view value) const;
    void ApplyText(std::string value, bool notify);
    void UpdateLabel();

    std::string text_;
    ContentType contentType_ = ContentType::Standard;
    LineType lineType_ = LineType::SingleLine;
    InputType inputType_ = InputType::Standard;
    CharacterValidation validation_ = CharacterValidation::None;
    int characterLimit_ = 0;
    int caret_ = 0;
    bool focused_ = false;
    Ref<Text> textComponent_;
    Ref<Graphic> placeholder_;
};

}  // namespace engine
