#pragma once
// Lobby list helper: empties a list container before it is filled again.
namespace engine {
class GameObject;
}

namespace orvistar {

struct MyExtension {
    // Removes every child of `container` at once, not at the end of the
    // frame, so a list filled again in the same frame holds only the new rows.
    static void ClearChildren(engine::GameObject* container);
};

}  // namespace orvistar
