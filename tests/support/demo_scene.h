#pragma once
// A small scene that shows the widgets drawn: a panel with a message, a
// button that changes the message when tapped, a dropdown and a scrolling
// list. Used by the renderer's tests and for the README screenshot.
//
// Object names, for tests: "DemoCanvas", "Panel", "Message", "TapButton"
// (label "Label"), "Choice" (caption "Caption"), "List" (viewport
// "Viewport", content "Content", rows "Row 1".."Row 20").
namespace engine {

inline constexpr const char* kDemoSceneName = "Demo";

// Builds the scene's objects in the active scene now.
void BuildDemoScene();
// Registers BuildDemoScene as the scene "Demo".
void RegisterDemoScene();

}  // namespace engine
