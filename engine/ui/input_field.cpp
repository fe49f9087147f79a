/*
 * Turns typed or assigned text into a stored UTF-8 string and keeps a label and placeholder in
 * step with it. Text set in code goes through ApplyText and Filter, typed text through OnTextInput
 * and Insert; both paths offer one character at a time to Validate and then to onValidateInput.
 * The caret counts characters, not bytes, so edits decode the string, change it and encode it
 * again. An edit begins in ActivateInputField and ends in DeactivateInputField, and focused_ gates
 * typed input and keys. Handlers may destroy the field, so text and label are updated before an
 * event fires.
 */
#include "engine/ui/input_field.h"

#include <algorithm>

#include "engine/ui/event_system.h"

namespace engine {

namespace {

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// Letters beyond ASCII count as letters for names; control and blank ranges do not.
bool IsLetter(char32_t c) { return IsAsciiLetter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c != 0xFFFD); }
bool IsLower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// One element per character, so an index into the result is a caret position; a byte index into
// the UTF-8 text would not be.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    for (size_t pos = 0; pos < s.size();) out.push_back(utf8::Next(s, pos));
    return out;
}

std::string Encode(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) utf8::Append(out, c);
    return out;
}

}  // namespace

// Judges `ch` against the text as it stands before the insertion. The result may differ from `ch`
// (a comma becomes a point, a letter changes case), so callers must insert the returned character,
// not the typed one.
char32_t InputField::Validate(CharacterValidation v, const std::string& textUtf8, int pos, char32_t ch) {
    if (ch == 0) return 0;
    if (v == CharacterValidation::None) return ch;
    std::u32string text = Decode(textUtf8);
    pos = std::clamp(pos, 0, static_cast<int>(text.size()));
    auto has = [&](char32_t c) { return text.find(c) != std::u32string::npos; };
    // At either end of the text the neighbour is 0, which matches none of the characters compared
    // below, so the ends need no cases of their own.
    char32_t prev = pos > 0 ? text[pos - 1] : 0;
    char32_t next = pos < static_cast<int>(text.size()) ? text[pos] : 0;
    switch (v) {
        case CharacterValidation::None: return ch;
        case CharacterValidation::Integer:
            if (IsDigit(ch)) return (pos == 0 && has('-')) ? 0 : ch;  // nothing before a leading '-'
            if (ch == '-' && pos == 0 && !has('-')) return ch;
            return 0;
        case CharacterValidation::Decimal:
            if (IsDigit(ch)) return (pos == 0 && has('-')) ? 0 : ch;
            if (ch == '-' && pos == 0 && !has('-')) return ch;
            // Either separator is stored as a point, so "1,5" becomes "1.5"; once one is present,
            // a second of either kind is refused.
            if ((ch == '.' || ch == ',') && !has('.') && !has(',')) return '.';
            return 0;
        case CharacterValidation::Digits: return IsDigit(ch) ? ch : 0;
        case CharacterValidation::Phone:
            if (IsDigit(ch)) return (pos == 0 && has('+')) ? 0 : ch;
            if (ch == '+' && pos == 0 && !has('+')) return ch;
            return 0;
        case CharacterValidation::Alphanumeric: return (IsAsciiLetter(ch) || IsDigit(ch)) ? ch : 0;
        case CharacterValidation::Name:
            if (IsLetter(ch)) {
                // Case follows the neighbour before: "mARY jANE" comes out as "Mary Jane". After
                // an apostrophe the typed case is kept, so both "O'Neil" and "O'neil" are
                // possible. Letters beyond ASCII pass unchanged, since IsLower and IsUpper know
                // ASCII alone.
                if (IsLower(ch) && (pos == 0 || prev == ' ')) return ch - 'a' + 'A';
                if (IsUpper(ch) && pos > 0 && prev != ' ' && prev != '\'') return ch - 'A' + 'a';
                return ch;
            }
            if (ch == '\'') return (!has('\'') && !(pos > 0 && (prev == ' ' || prev == '\''))) ? ch : 0;
            // A blank needs a character before it and no blank on either side. The check of `next`
            // matters when typing in the middle of the text: with the caret just before an
            // existing blank, another one is refused.
            if (ch == ' ') return (pos > 0 && prev != ' ' && prev != '\'' && next != ' ') ? ch : 0;
            return 0;
        case CharacterValidation::EmailAddress: {
            if (IsAsciiLetter(ch) || IsDigit(ch)) return ch;
            if (ch == '@') return has('@') ? 0 : ch;
            static const std::u32string_view kSymbols = U"!#$%&'*+-/=?^_`{|}~";
            if (kSymbols.find(ch) != std::u32string_view::npos) return ch;
            // Both neighbours count, because the caret may stand before a dot: in "a.b" another
            // dot is refused at position 1 as well as at 2.
            if (ch == '.') return (prev != '.' && next != '.') ? ch : 0;
            return 0;
        }
    }
    return 0;
}

void InputField::Awake() {
    Selectable::Awake();
    UpdateLabel();
}

void InputField::OnEnable() {
    Selectable::OnEnable();
    UpdateLabel();
}

void InputField::OnDisable() {
    // Ending the edit fires onEndEdit, whose handler may destroy the field; the reference tells
    // whether the base class may still be called.
    Ref<InputField> self(this);
    DeactivateInputField();
    if (self) Selectable::OnDisable();
}

// Standard and Autocorrected leave the line type as it was, so they can be multi-line; the other
// presets force a single line.
void InputField::SetContentType(ContentType type) {
    contentType_ = type;
    switch (type) {
        case ContentType::Standard:
            inputType_ = InputType::Standard;
            keyboardType = KeyboardType::Default;
            validation_ = CharacterValidation::None;
            break;
        case ContentType::Autocorrected:
            inputType_ = InputType::AutoCorrect;
            keyboardType = KeyboardType::Default;
            validation_ = CharacterValidation::None;
            break;
        case ContentType::IntegerNumber:
            lineType_ = LineType::SingleLine;
            inputType_ = InputType::Standard;
            keyboardType = KeyboardType::NumberPad;
            validation_ = CharacterValidation::Integer;
            break;
        case ContentType::DecimalNumber:
            lineType_ = LineType::SingleLine;
            inputType_ = InputType::Standard;
            keyboardType = KeyboardType::NumbersAndPunctuation;
            validation_ = CharacterValidation::Decimal;
            break;
        case ContentType::Alphanumeric:
            lineType_ = LineType::SingleLine;
            inputType_ = InputType::Standard;
            keyboardType = KeyboardType::ASCIICapable;
            validation_ = CharacterValidation::Alphanumeric;
            break;
        case ContentType::Name:
            lineType_ = LineType::SingleLine;
            inputType_ = InputType::Standard;
            keyboardType = KeyboardType::Default;
            validation_ = CharacterValidation::Name;
            break;
        case ContentType::EmailAddress:
            lineType_ = LineType::SingleLine;
            inputType_ = InputType::Standard;
            keyboardType = KeyboardType::EmailAddress;
            validation_ = CharacterValidation::EmailAddress;
            break;
        case ContentType::Password:
            lineType_ = LineType::SingleLine;
            inputType_ = InputType::Password;
            keyboardType = KeyboardType::Default;
            validation_ = CharacterValidation::None;
            break;
        case ContentType::Pin:
            lineType_ = LineType::SingleLine;
            inputType_ = InputType::Password;
            keyboardType = KeyboardType::NumberPad;
            validation_ = CharacterValidation::Digits;
            break;
        case ContentType::PhoneNumber:
            lineType_ = LineType::SingleLine;
            inputType_ = InputType::Standard;
            keyboardType = KeyboardType::PhonePad;
            validation_ = CharacterValidation::Phone;
            break;
        // Custom changes none of the settings and keeps whatever was in force.
        case ContentType::Custom: break;
    }
    // Existing text must satisfy the new rules.
    ApplyText(text_, true);
}

void InputField::SetLineType(LineType type) {
    lineType_ = type;
    if (type != LineType::SingleLine && contentType_ != ContentType::Standard &&
        contentType_ != ContentType::Autocorrected)
        contentType_ = ContentType::Standard;
    // Filtering again removes line breaks when the field becomes single-line: "a\nb" turns into
    // "ab".
    ApplyText(text_, true);
}

void InputField::SetInputType(InputType type) {
    inputType_ = type;
    contentType_ = ContentType::Custom;
    // The input type affects how the text is shown, not which characters are allowed, so the label
    // is refreshed without filtering.
    UpdateLabel();
}

void InputField::SetCharacterValidation(CharacterValidation v) {
    validation_ = v;
    contentType_ = ContentType::Custom;
    ApplyText(text_, true);
}

void InputField::SetCharacterLimit(int limit) {
    // A negative limit becomes 0, which means no limit.
    characterLimit_ = std::max(0, limit);
    ApplyText(text_, true);
}

// Replays `value` as if typed at the end of an empty field, so each character is judged against
// what was accepted before it. With Integer, "12-3" gives "123", because the '-' arrives at
// position 2. Refused characters do not count towards the limit: with a limit of 3, "1a234" also
// gives "123".
std::string InputField::Filter(std::string_view value) const {
    std::u32string in = Decode(value);
    std::string out;
    int count = 0;
    for (char32_t ch : in) {
        if (characterLimit_ > 0 && count >= characterLimit_) break;
        if (ch == '\r' || ch == '\t') continue;
        if (ch == '\n' && !multiLine()) continue;
        char32_t v = Validate(validation_, out, count, ch);
        // The callback sees the character after Validate, possibly converted, and is skipped when
        // that has already refused it.
        if (v && onValidateInput) v = onValidateInput(out, count, v);
        if (!v) continue;
        utf8::Append(out, v);
        ++count;
    }
    return out;
}

void InputField::ApplyText(std::string value, bool notify) {
    std::string filtered = Filter(value);
    bool changed = filtered != text_;
    text_ = std::move(filtered);
    // The new text may be shorter, and Insert and OnKeyDown use the caret as an index without
    // checking it again.
    caret_ = std::clamp(caret_, 0, static_cast<int>(utf8::Length(text_)));
    // Needed even when the text is unchanged: SetContentType may have switched between plain and
    // masked display.
    UpdateLabel();
    // Fired last, with text, caret and label in agreement, so a handler can read the field or set
    // its text again.
    if (changed && notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(std::string value) { ApplyText(std::move(value), true); }
void InputField::SetTextWithoutNotify(std::string value) { ApplyText(std::move(value), false); }

void InputField::SetTextComponent(Text* t) {
    textComponent_ = Ref<Text>(t);
    if (t) t->SetRichText(false);
    UpdateLabel();
}

void InputField::SetPlaceholder(Graphic* g) {
    placeholder_ = Ref<Graphic>(g);
    UpdateLabel();
}

void InputField::SetCaretPosition(int pos) { caret_ = std::clamp(pos, 0, static_cast<int>(utf8::Length(text_))); }

std::string InputField::displayText() const {
    if (inputType_ != InputType::Password) return text_;
    // One mask character per character of text rather than per byte, so a two-byte letter still
    // shows as one.
    std::string out;
    size_t n = utf8::Length(text_);
    for (size_t i = 0; i < n; ++i) utf8::Append(out, asteriskChar);
    return out;
}

void InputField::ForceLabelUpdate() { UpdateLabel(); }

void InputField::UpdateLabel() {
    if (Text* t = textComponent()) t->SetText(displayText());
    if (Graphic* p = placeholder()) p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
    if (focused_ || !IsInteractable()) return;
    // Set before the selection changes: selecting this object leads to OnSelect, which calls back
    // here and must find the field already focused.
    focused_ = true;
    caret_ = static_cast<int>(utf8::Length(text_));
    if (EventSystem::current().currentSelectedGameObject() != gameObject())
        EventSystem::current().SetSelectedGameObject(gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a handler that ends the edit again returns at the check above
    // and onEndEdit fires once per edit.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    ActivateInputField();
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    // A field that is not interactable still gets the base class's selection handling, but neither
    // focus nor onSelect.
    if (!IsInteractable()) return;
    ActivateInputField();
    onSelect.Invoke(text_);
}

void InputField::OnDeselect() {
    Ref<InputField> self(this);
    DeactivateInputField();
    if (!self) return;  // an end-edit handler destroyed the field
    Selectable::OnDeselect();
    onDeselect.Invoke(text_);
}

// Works on a decoded copy and writes text_ after the loop, while caret_ moves with each accepted
// character. With Digits, "12" and the caret at 1, typing "a9" gives "192" and leaves the caret at
// 2.
bool InputField::Insert(std::string_view typed) {
    std::u32string text = Decode(text_);
    bool changed = false;
    for (size_t pos = 0; pos < typed.size();) {
        char32_t ch = utf8::Next(typed, pos);
        if (ch == '\r' || ch == '\t') continue;
        if (ch == '\n' && !multiLine()) continue;
        // Checked before each insertion, so a long paste fills the field up to the limit and the
        // rest is dropped.
        if (characterLimit_ > 0 && static_cast<int>(text.size()) >= characterLimit_) break;
        // Encoded anew for each character, so that the checks see what this call has inserted so
        // far; text_ does not hold it yet.
        std::string current = Encode(text);
        char32_t v = Validate(validation_, current, caret_, ch);
        if (v && onValidateInput) v = onValidateInput(current, caret_, v);
        if (!v) continue;
        text.insert(text.begin() + caret_, v);
        ++caret_;
        changed = true;
    }
    if (changed) text_ = Encode(text);
    return changed;
}

void InputField::OnTextInput(std::string_view typed) {
    if (!focused_ || readOnly || !IsInteractable()) return;
    // One onValueChanged for the whole run of typed text, however many characters got in, and none
    // when all were refused.
    if (Insert(typed)) {
        UpdateLabel();
        onValueChanged.Invoke(text_);
    }
}

void InputField::OnKeyDown(KeyCode key) {
    if (!focused_) return;
    const int length = static_cast<int>(utf8::Length(text_));
    // Needs 0 <= at < length, which both callers check. It removes a whole character even when
    // that takes several bytes.
    auto erase = [&](int at) {
        std::u32string t = Decode(text_);
        t.erase(t.begin() + at);
        text_ = Encode(t);
        UpdateLabel();
        onValueChanged.Invoke(text_);
    };
    switch (key) {
        case KeyCode::Backspace:
            if (!readOnly && caret_ > 0) {
                // Moved first, because erase fires onValueChanged: at the end of the text the old
                // caret would lie beyond the shortened string.
                --caret_;
                erase(caret_);
            }
            break;
        case KeyCode::Delete:
            if (!readOnly && caret_ < length) erase(caret_);
            break;
        case KeyCode::LeftArrow: caret_ = std::max(0, caret_ - 1); break;
        case KeyCode::RightArrow: caret_ = std::min(length, caret_ + 1); break;
        case KeyCode::Home: caret_ = 0; break;
        case KeyCode::End: caret_ = length; break;
        case KeyCode::Return:
        case KeyCode::KeypadEnter: {
            if (lineType_ == LineType::MultiLineNewline) {
                // Sent through the typing path, so readOnly, the character limit and validation
                // apply to line breaks too.
                OnTextInput("\n");
                break;
            }
            // Reached by MultiLineSubmit as well as SingleLine: there Return submits instead of
            // adding a line.
            Ref<InputField> self(this);
            onSubmit.Invoke(text_);
            if (!self) break;  // a submit handler destroyed the field
            // Clearing the selection ends the edit through OnDeselect. If a submit handler has
            // already selected something else, that selection is left alone and the edit is ended
            // directly, which does nothing when focus is already gone.
            if (EventSystem::current().currentSelectedGameObject() == gameObject())
                EventSystem::current().SetSelectedGameObject(nullptr);
            else
                DeactivateInputField();
            break;
        }
        // Takes the same way out as Return, but without onSubmit.
        case KeyCode::Escape:
            // Ends the edit and keeps what was typed.
            if (EventSystem::current().currentSelectedGameObject() == gameObject())
                EventSystem::current().SetSelectedGameObject(nullptr);
            else
                DeactivateInputField();
            break;
        default: break;
    }
}

}  // namespace engine
