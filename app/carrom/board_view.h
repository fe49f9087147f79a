#pragma once
// The board drawn in code: every world object with a WorldSprite is shown
// as an image on a screen-space canvas, placed, turned and sized through
// the main camera each frame (so seat two's turned view turns the board).
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/graphics/texture.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class WorldSprite : public engine::Component {
public:
    std::shared_ptr<engine::Sprite> sprite;  // none: a flat rectangle
    engine::Vector2 size{1, 1};  // world units, before the object's scale
    engine::Color color = engine::Color::white();
    bool visible = true;
    engine::Image::Type imageType = engine::Image::Type::Simple;
    int order = 0;  // higher draws later, ties by creation
};

class CarromBoardView : public engine::Component {
public:
    // Makes the images for the world sprites not yet shown and places all.
    void Refresh();
    void LateUpdate() override;
    int shownCount() const { return static_cast<int>(shown_.size()); }

private:
    struct Shown {
        engine::Ref<WorldSprite> source;
        engine::Ref<engine::Image> image;
    };
    std::vector<Shown> shown_;
    engine::Ref<engine::GameObject> layer_;  // the images, above whatever else the canvas holds
};

}  // namespace orvistar
