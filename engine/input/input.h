#pragma once
// Pointer and touch input, read anywhere on the main thread.
//
// Input sources (the window, an input script) queue raw events with input::queue; the input
// service applies the queue at the start of the next frame, so every component sees the same
// state for the whole frame. The model is a phone's touch screen:
// - a press and its release are never seen in the same frame: a tap is down in one frame and up
//   in the next (events past such a release wait for the next frame, order kept);
// - the mouse acts as the first touch (finger id 0) while its left button is held;
// - the primary pointer is the first touch in the list (the mouse when it is held).
// - at most kMaxTouches touches are down at once (the held mouse included); a press beyond
//   that is ignored with a warning, so a frame costs time linear in its events;
// Positions are in screen pixels with the origin at the bottom left.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/math/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
  int fingerId = 0;
  Vec2 position{0};       // pixels, origin bottom left
  Vec2 deltaPosition{0};  // pixels moved since the last frame (0 in the frame it began)
  TouchPhase phase = TouchPhase::Began;
};

// engine::input holds both sides: what this frame's input is (read by components) and the
// sources that feed it (queue, scripts, recording), below.
namespace input {
/// The most touches tracked at once (phones track ten).
inline constexpr int kMaxTouches = 32;
/// The primary pointer (first touch or left mouse button) went down this frame.
bool pointerDown();
/// The primary pointer went up (or was cancelled) this frame.
bool pointerUp();
/// The primary pointer is down (including the frame it went down, not the frame it went up).
bool pointerHeld();
/// Pixels, origin bottom left: the primary pointer, or where the pointer was last seen.
Vec2 pointerPosition();
/// Touches this frame, including those that ended this frame; the held mouse counts as one.
int touchCount();
/// Touch `index` in [0, touchCount()); an index out of range gives a default Touch.
Touch touch(int index);
/// Wheel steps this frame: positive away from the user (zoom in), negative towards.
float mouseWheelDelta();
/// Whether the platform has a mouse (set by the platform; false headless).
bool mousePresent();
/// The key went down this frame. Keys are lower-case ASCII letters and digits ('a', '7') and the
/// codes of input::keys; auto-repeat does not count.
bool keyDown(int key);
}  // namespace input

namespace input {

/// Key codes beside the letters and digits (which are their lower-case ASCII codes).
namespace keys {
inline constexpr int kTab = 9;
inline constexpr int kReturn = 13;
inline constexpr int kEscape = 27;
inline constexpr int kSpace = 32;
}  // namespace keys

/// One raw event from a source. `id` is the finger for Touch* kinds and the key code for Key;
/// Pointer*, Wheel and Tap are the mouse (or a script's pointer). Tap = PointerDown now, PointerUp the next frame (the
/// platform sends one for the Space key and a controller's A button, at the screen centre).
struct Event {
  enum class Kind { PointerDown, PointerUp, PointerMove, Wheel, Tap, TouchDown, TouchMove, TouchUp, TouchCancel, Key };
  Kind kind = Kind::PointerMove;
  int id = 0;
  Vec2 position{0};  // pixels, origin bottom left
  float wheel = 0;   // Wheel only: steps, positive away from the user
};

/// Queues an event for the next frame begin (the current runtime's input service); without a
/// runtime the event is dropped.
void queue(const Event& e);
/// Set by the platform when it knows whether a mouse is attached.
void setMousePresent(bool present);

/// An input script: events and frame times by frame number (Time::frameCount(), 1-based).
///
/// Text format, one item a line; '#' starts a comment, blank lines are skipped:
/// ```
///   <frame> down x y        primary pointer down at (x, y) pixels
///   <frame> up x y          primary pointer up
///   <frame> move x y        pointer moves
///   <frame> tap x y         down this frame, up the next
///   <frame> wheel steps     mouse wheel
///   <frame> touchdown id x y / touchmove id x y / touchup id x y / touchcancel id x y
///   <frame> key code        a key went down (lower-case ASCII code, see input::keys)
///   <frame> dt seconds      the real duration of that frame (positive)
/// ```
/// Frame numbers are integers from 1 to kMaxFrame and never decrease from one line to the
/// next. A line holds at most kMaxLineBytes bytes and a script at most kMaxBytes; a script is
/// read as a stream, so a file that never ends (a device) stops at the first bound it passes.
class Script {
 public:
  /// 10 million frames: 46 hours at 60 frames a second.
  static constexpr uint64_t kMaxFrame = 10'000'000;
  static constexpr size_t kMaxLineBytes = 4096;
  /// 64 MiB: about twelve hours of a recording (one frame-time line a frame, plus the events).
  static constexpr size_t kMaxBytes = size_t(64) << 20;

  struct Frame {
    uint64_t frame = 0;
    std::optional<double> dt;   // seconds
    std::vector<Event> events;  // in file order
  };

  /// The script, or the error "line N: what is wrong" (load: "<path>: line N: ...", or why
  /// the file could not be read).
  static Result<Script> parse(std::string_view text);
  static Result<Script> read(std::istream& in);
  static Result<Script> load(const std::filesystem::path& path);

  /// Frames that carry events or a frame time, in increasing frame order.
  const std::vector<Frame>& frames() const { return frames_; }
  /// The highest frame number mentioned (0 for an empty script).
  uint64_t lastFrame() const { return frames_.empty() ? 0 : frames_.back().frame; }
  /// The last frame the script acts on: lastFrame(), or the frame after it when a tap there
  /// lifts its finger then, unless that frame has a recorded time (a recording ends where the
  /// session ended).
  uint64_t endFrame() const;
  /// The recorded duration of frame `n`, or nothing when the script gives none.
  std::optional<double> dtForFrame(uint64_t n) const;
  /// The script as text in the same format (what the recorder writes).
  std::string toText() const;

  /// Adds an event at frame `n` (after that frame's other events), or sets its frame time.
  void add(uint64_t n, const Event& e);
  void setDt(uint64_t n, double seconds);

 private:
  Frame& frameAt(uint64_t n);
  std::vector<Frame> frames_;
};

/// Plays a script on the current runtime: each frame's events are queued at that frame's
/// begin, before live events. Replaces a script already playing.
void play(Script script);
/// Stops playing (events already applied stay applied).
void stopPlaying();
bool playing();
/// The playing script's duration for frame `n`, or nothing (no script or no time given).
/// The app's headless loop calls it before running frame n.
std::optional<double> dtForFrame(uint64_t n);
/// The last frame the playing script acts on (Script::endFrame; 0 when none plays).
uint64_t scriptLastFrame();

/// Records every event applied from now on, and each frame's real duration, to `path` in the
/// script format (flushed every frame, so a killed session keeps what it had). Fails when the
/// file cannot be opened (files::openForWriting: no device, FIFO or link is written through)
/// or its first line cannot be written.
Result<> startRecording(const std::filesystem::path& path);
/// Closes the recording file (also done when the runtime ends). Fails, saying why, when a write
/// failed on the way (a full disk): the recording stopped there.
Result<> stopRecording();
bool recording();

}  // namespace input
}  // namespace engine
