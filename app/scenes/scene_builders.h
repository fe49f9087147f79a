#pragma once
// Small placement helpers shared by the scene builders.
#include <string>

#include "engine/ui/ui.h"

namespace orvistar::scenes {

// A UI object placed by its top-left corner within its parent (y down).
inline engine::GameObject* Box(std::string name, engine::GameObject* parent, float x, float y, float w, float h) {
    auto* go = engine::CreateUiObject(std::move(name), parent);
    auto* r = engine::GetRectTransform(go);
    r->SetAnchors({0, 1}, {0, 1});
    r->SetPivot({0, 1});
    r->SetAnchoredPosition({x, -y});
    r->SetSizeDelta({w, h});
    return go;
}

// A UI object stretched over the whole of its parent.
inline engine::GameObject* Fill(std::string name, engine::GameObject* parent) {
    auto* go = engine::CreateUiObject(std::move(name), parent);
    auto* r = engine::GetRectTransform(go);
    r->SetAnchors({0, 0}, {1, 1});
    r->SetSizeDelta({0, 0});
    r->SetAnchoredPosition({0, 0});
    return go;
}

// The scene's canvas, scaled from a portrait reference size, and the page of
// that size centred on it, on which the content is laid out.
struct PortraitPage {
    engine::GameObject* canvas;
    engine::GameObject* page;
};
inline PortraitPage MakePortraitPage(float width, float height) {
    auto* canvas = engine::CreateUiObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({width, height});
    scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
    auto* page = engine::CreateUiObject("Page", canvas);
    engine::GetRectTransform(page)->SetSizeDelta({width, height});
    return {canvas, page};
}

}  // namespace orvistar::scenes
