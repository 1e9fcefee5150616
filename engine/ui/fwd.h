#pragma once
// The UI module's classes declared, for headers that name them without using them.
// Include ui.h to use one.

namespace engine::ui {

class RectTransform;
class Canvas;
class CanvasScaler;
class CanvasGroup;
struct Sprite;
class Graphic;
class Image;
class RawImage;
struct TextSettings;
struct TextLayout;
class Label;
struct PointerEvent;
class PointerDownHandler;
class PointerUpHandler;
class PointerClickHandler;
class DragHandler;
class EventSystem;
class Selectable;
class Button;
class Toggle;
class Slider;
template <class... Args>
class Event;

}  // namespace engine::ui
