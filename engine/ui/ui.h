#pragma once
// The UI tree: include this for everything.
//
// For the renderer (stable accessors):
//   ui::UpdateLayout()                 bring layout up to date before drawing
//   ui::ForEachDrawable(fn)            visible graphics in draw order as ui::DrawItem:
//                                      graphic, rect, canvas, world corners in screen
//                                      pixels (origin bottom-left, y up), screenRect,
//                                      pixelScale, effective alpha and colour (CanvasGroups
//                                      included), mask clip rect
//   ui::CanvasesInDrawOrder()          root / sorting canvases by sortingOrder
//   ui::EffectiveAlpha(go), ui::ClipRectOf(go, clip)
//   RectTransform::worldCorners() / worldRect()   screen pixels under an overlay canvas
//   Canvas::scaleFactor(), Canvas::pixelRect()
//   Graphic::EffectiveColor(); Image::activeSprite(), type, fill*, DrawingRect(),
//   pixelsPerUnit(); RawImage::texture, uvRect; Text::Layout() (lines with runs,
//   positions in local units), Text::alignment(), font(), resolvedFontSize()
//   SetTextMetrics(...)                install font metrics (engine/ui/text_metrics.h)
//   Screen::SetResolution(w, h)        the frame size the UI lays out for
//
// For input (engine/input/input.h): ui::RaycastAll / Raycast, the handler
// interfaces in engine/ui/event_data.h, EventSystem (selection).
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/event_data.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text_metrics.h"
#include "engine/ui/ui_event.h"
#include "engine/ui/ui_extensions.h"
#include "engine/ui/ui_system.h"
