#pragma once
// Dropdown: a button that shows the chosen option and opens a list of the
// options.
//
// value is the chosen index. Setting it clamps to the options and does
// nothing while there are none; SetValue notifies onValueChanged when the
// value changes, SetValueWithoutNotify does not. RefreshShownValue writes
// the chosen option's text (and image) into captionText / captionImage.
//
// Show() builds the list in code under the root canvas, above everything
// (sorting order 30000), below the dropdown (above it when there is no room
// below): a tap on an item chooses it and closes the list, a tap outside
// closes it. Items copy font, size, style, colour and alignment from
// itemText when it is set. The list is a vertical ScrollRect with a rect
// mask, at most templateRect's height (or maxListHeight) tall.
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/selectable.h"

namespace engine {

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    struct OptionData {
        std::string text;
        std::shared_ptr<Sprite> image;
        OptionData() = default;
        OptionData(std::string t, std::shared_ptr<Sprite> i = {}) : text(std::move(t)), image(std::move(i)) {}
        OptionData(const char* t) : text(t) {}
    };
    using DropdownEvent = UiEvent<int>;

    std::vector<OptionData> options;
    DropdownEvent onValueChanged;

    Text* captionText() const { return captionText_.get(); }
    void SetCaptionText(Text* t);
    Image* captionImage() const { return captionImage_.get(); }
    void SetCaptionImage(Image* i);
    // Style source for the list items' labels.
    Text* itemText() const { return itemText_.get(); }
    void SetItemText(Text* t) { itemText_ = Ref<Text>(t); }
    // Size source for the list (its height caps the list; its Image colour is the list's).
    RectTransform* templateRect() const { return templateRect_.get(); }
    void SetTemplate(RectTransform* t) { templateRect_ = Ref<RectTransform>(t); }
    float itemHeight = 60;
    float maxListHeight = 600;

    int value() const { return value_; }
    void SetValue(int v);
    void SetValueWithoutNotify(int v);
    void RefreshShownValue();
    // The chosen option's text; empty when there is none.
    std::string selectedText() const;
    void ClearOptions();
    void AddOptions(const std::vector<std::string>& texts);
    void AddOptions(const std::vector<OptionData>& data);

    void Show();
    void Hide();
    bool IsExpanded() const { return static_cast<bool>(list_); }
    // The open list's object ("Dropdown List") while expanded.
    GameObject* listObject() const { return list_.get(); }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Set(int v, bool sendCallback);
    void OnItemChosen(int index);
    void DestroyList();

    int value_ = 0;
    Ref<Text> captionText_, itemText_;
    Ref<Image> captionImage_;
    Ref<RectTransform> templateRect_;
    Ref<GameObject> list_, blocker_;
};

}  // namespace engine
