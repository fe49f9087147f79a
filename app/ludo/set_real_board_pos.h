#pragma once
// Numbers the shared track: on the object whose children are the track
// cells, child i (in child order) gets BoardPos i + 1 when this starts.
#include "engine/core/object.h"

namespace orvistar {

class SetRealBoardPos : public engine::Component {
public:
    void Start() override;
    // The numbering itself, for callers that need it before the first frame.
    void Number();
};

}  // namespace orvistar
