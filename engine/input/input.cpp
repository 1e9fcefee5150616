/*
 * Turns scripted and live input events into per-frame pointer, touch, wheel and key state. Callers
 * put events in with queue() or play a script; once per frame the service merges both sources,
 * writes them to the recording if one is open, and applies them to the touch list. The free
 * functions at the end only read that result, so their answers stay the same until the next frame
 * begins. Events that cannot share a frame with an earlier one are carried over to the next.
 */
#include "engine/input/input.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"

namespace engine::input {

std::string formatEvent(uint64_t frame, const Event& e);  // script.cpp
std::string formatDt(uint64_t frame, double seconds);

namespace {

using Kind = Event::Kind;

class InputService : public Service {
 public:
  ~InputService() override { closeRecording(); }
  ServiceOrder order() const override { return {ServicePhase::Input, 0}; }

  // Gathers the frame's events in a fixed order: script first, then the live queue, both placed
  // behind whatever the last frame carried over.
  void onFrameBegin() override {
    const uint64_t frame = Time::frameCount();
    std::vector<Event> incoming;
    if (script_) {
      // The scan only moves forward, so script frames must be in ascending order. Entries older
      // than the current frame are skipped without being applied: a script started at frame 5
      // loses its entries for frames 0 to 4.
      const auto& frames = script_->frames();
      while (scriptNext_ < frames.size() && frames[scriptNext_].frame < frame) ++scriptNext_;
      if (scriptNext_ < frames.size() && frames[scriptNext_].frame == frame) {
        const auto& events = frames[scriptNext_].events;
        incoming.insert(incoming.end(), events.begin(), events.end());
        ++scriptNext_;
      }
    }
    incoming.insert(incoming.end(), queue_.begin(), queue_.end());
    queue_.clear();
    // Recorded before taps are split and before carried events are added, so each event is written
    // once, in the frame it arrived, and a replay goes through the same splitting again.
    record(frame, incoming);

    // Events held back last frame go first, so the order of a source's events is kept.
    std::vector<Event> events = std::move(carried_);
    // A moved-from vector has unspecified contents, and apply() may fill this one again.
    carried_.clear();
    for (const Event& e : incoming) {
      if (e.kind == Kind::Tap) {
        // The release cannot take effect in the frame of its press, so apply() carries it: a tap
        // in frame 10 reads as Began in 10 and Ended in 11, and is gone in 12.
        events.push_back(Event{Kind::PointerDown, 0, e.position, 0});
        events.push_back(Event{Kind::PointerUp, 0, e.position, 0});
      } else {
        events.push_back(e);
      }
    }
    apply(events);
  }

  // A paused app loses its touches, as a phone cancels them when the app leaves the screen.
  void onApplicationPause(bool paused) override {
    if (!paused) return;
    for (const Entry& en : touches_) {
      if (isEnded(en)) continue;
      // Queued rather than applied here, so the touches end through the normal path at the next
      // frame begin and appear in a recording too. A mouse press ends with PointerUp and thus
      // reads as Ended, a finger as Cancelled.
      queue_.push_back(en.mouse ? Event{Kind::PointerUp, 0, en.touch.position, 0}
                                : Event{Kind::TouchCancel, en.touch.fingerId, en.touch.position, 0});
    }
  }

  // State read by input::.
  struct Entry {
    Touch touch;
    bool mouse = false;
  };
  std::vector<Entry> touches_;
  Vec2 lastPointer_{0};
  float wheel_ = 0;
  std::vector<int> keysDown_;  // keys that went down this frame
  bool mousePresent_ = false;

  std::vector<Event> queue_;
  std::optional<Script> script_;
  size_t scriptNext_ = 0;

  Result<> openRecording(const std::filesystem::path& path) {
    closeRecording();
    auto file = files::openForWriting(path, false);
    if (!file) return Error{fmt::format("input recording: {}", file.error())};
    recordFile_ = *file;
    recordPath_ = path;
    recordError_.clear();
    // Writing the header at once lets a file that cannot be written fail here instead of during
    // play.
    writeRecording("# recorded input: frame verb arguments (positions in pixels, origin bottom left)\n");
    if (!recordError_.empty()) {
      // Copied first, because closeRecording() hands out the stored error and clears it.
      Error failed{recordError_};
      closeRecording();
      return failed;
    }
    return {};
  }
  // Closes the file; the first write error met (or the close's own), or empty.
  std::string closeRecording() {
    // Closing can fail too, as buffered data may still be written then. An earlier write error
    // takes precedence over it.
    if (recordFile_ && std::fclose(recordFile_) != 0 && recordError_.empty())
      recordError_ = fmt::format("cannot write input recording '{}': {}", recordPath_.string(), std::strerror(errno));
    recordFile_ = nullptr;
    return std::exchange(recordError_, {});
  }
  bool isRecording() const { return recordFile_ != nullptr; }

 private:
  void record(uint64_t frame, const std::vector<Event>& events) {
    if (!recordFile_) return;
    // The frame time in full: a replay adds up exactly the same clock.
    std::string text = formatDt(frame, Runtime::current().clock().unscaledDelta);
    for (const Event& e : events) text += formatEvent(frame, e);
    writeRecording(text);
  }
  // Writes and flushes; the first failure is kept (and the recording stops) so the session
  // can report it.
  void writeRecording(const std::string& text) {
    if (!recordFile_ || !recordError_.empty()) return;
    if (std::fputs(text.c_str(), recordFile_) < 0 || std::fflush(recordFile_) != 0)
      recordError_ = fmt::format("cannot write input recording '{}': {}", recordPath_.string(), std::strerror(errno));
  }

  // There is at most one mouse entry, so its id is ignored. Mouse and finger 0 both carry fingerId
  // 0 and are told apart by the flag.
  Entry* find(bool mouse, int id) {
    for (Entry& en : touches_)
      if (en.mouse == mouse && (mouse || en.touch.fingerId == id)) return &en;
    return nullptr;
  }

  static bool isEnded(const Entry& en) {
    return en.touch.phase == TouchPhase::Ended || en.touch.phase == TouchPhase::Cancelled;
  }

  static void moveTo(Entry& en, Vec2 position) {
    // Deltas add up within a frame: moves from x 10 to 13 and then 18 give 8. A touch that is
    // Began keeps that phase even if it moves.
    en.touch.deltaPosition += position - en.touch.position;
    en.touch.position = position;
    if (en.touch.phase == TouchPhase::Stationary) en.touch.phase = TouchPhase::Moved;
  }

  void apply(const std::vector<Event>& events) {
    // Ended touches stay listed for the one frame in which they can be read, and leave here before
    // new events are looked at, so a finger id can be pressed again.
    std::erase_if(touches_, isEnded);
    for (Entry& en : touches_) {
      en.touch.phase = TouchPhase::Stationary;
      en.touch.deltaPosition = Vec2(0);
    }
    wheel_ = 0;
    keysDown_.clear();

    for (size_t i = 0; i < events.size(); ++i) {
      const Event& e = events[i];
      const bool mouse = e.kind == Kind::PointerDown || e.kind == Kind::PointerUp || e.kind == Kind::PointerMove;
      Entry* en = (mouse || e.kind == Kind::TouchDown || e.kind == Kind::TouchMove || e.kind == Kind::TouchUp ||
                   e.kind == Kind::TouchCancel)
                      ? find(mouse, e.id)
                      : nullptr;
      const bool isDown = e.kind == Kind::PointerDown || e.kind == Kind::TouchDown;
      const bool isEnd = e.kind == Kind::PointerUp || e.kind == Kind::TouchUp || e.kind == Kind::TouchCancel;
      // A press that began this frame ends next frame, and a finger that lifted this frame
      // presses again next frame: a phone never reports both in one frame.
      if (en && ((isEnd && en->touch.phase == TouchPhase::Began) || (isDown && isEnded(*en)))) {
        // Everything from this event on waits, including events of other fingers and keys, which
        // keeps the overall order intact.
        carried_.assign(events.begin() + long(i), events.end());
        break;
      }
      if (mouse) lastPointer_ = e.position;
      switch (e.kind) {
        case Kind::PointerDown:
        case Kind::TouchDown:
          if (en) {
            // A press for a touch that is already held counts as a move, so no second entry
            // appears.
            moveTo(*en, e.position);
          } else if (touches_.size() >= size_t(input::kMaxTouches)) {
            // A press past the cap is dropped, and so are its moves and release.
            if (!capWarned_)
              log::warning("Input: more than {} touches at once; further presses are ignored", input::kMaxTouches);
            capWarned_ = true;
          } else {
            Entry added{Touch{mouse ? 0 : e.id, e.position, Vec2(0), TouchPhase::Began}, mouse};
            // The mouse acts as the first touch.
            if (mouse)
              touches_.insert(touches_.begin(), added);
            else
              touches_.push_back(added);
          }
          break;
        case Kind::PointerMove:
        case Kind::TouchMove:
          if (en) moveTo(*en, e.position);
          break;
        case Kind::PointerUp:
        case Kind::TouchUp:
        case Kind::TouchCancel:
          if (en && !isEnded(*en)) {
            // Moving first puts the last stretch into the delta; the end phase then replaces
            // Moved.
            moveTo(*en, e.position);
            en->touch.phase = e.kind == Kind::TouchCancel ? TouchPhase::Cancelled : TouchPhase::Ended;
          }
          break;
        case Kind::Wheel:
          wheel_ += e.wheel;
          break;
        case Kind::Key:
          keysDown_.push_back(e.id);
          break;
        case Kind::Tap:
          break;  // expanded before apply
      }
    }
    // While a touch is listed, the first one decides the pointer position, even over a mouse move
    // in the same frame. Afterwards the last position remains.
    if (!touches_.empty()) lastPointer_ = touches_.front().touch.position;
  }

  std::vector<Event> carried_;
  std::FILE* recordFile_ = nullptr;
  std::filesystem::path recordPath_;
  std::string recordError_;  // the first failed write of the recording
  bool capWarned_ = false;
};

// May be null, so the queries below fall back to an empty answer. service() needs a running
// Runtime.
InputService* existing() { return Runtime::exists() ? Runtime::current().findService<InputService>() : nullptr; }
InputService& service() { return Runtime::current().service<InputService>(); }

}  // namespace

void queue(const Event& e) {
  if (Runtime::exists()) service().queue_.push_back(e);
}

void setMousePresent(bool present) { service().mousePresent_ = present; }

void play(Script script) {
  auto& s = service();
  s.script_ = std::move(script);
  s.scriptNext_ = 0;
}

// Events already queued or carried over are still applied.
void stopPlaying() {
  if (auto* s = existing()) s->script_.reset();
}

bool playing() {
  auto* s = existing();
  return s && s->script_.has_value();
}

std::optional<double> dtForFrame(uint64_t n) {
  auto* s = existing();
  if (!s || !s->script_) return std::nullopt;
  return s->script_->dtForFrame(n);
}

uint64_t scriptLastFrame() {
  auto* s = existing();
  return s && s->script_ ? s->script_->endFrame() : 0;
}

Result<> startRecording(const std::filesystem::path& path) { return service().openRecording(path); }

// Reports the first write failure of the whole recording, or success when none was open.
Result<> stopRecording() {
  auto* s = existing();
  if (!s) return {};
  std::string why = s->closeRecording();
  if (why.empty()) return {};
  return Error{std::move(why)};
}

bool recording() {
  auto* s = existing();
  return s && s->isRecording();
}

}  // namespace engine::input

namespace engine::input {
namespace {
using engine::input::existing;

// Points into the touch list, so it must not be kept past the next frame begin.
const Touch* primary() {
  auto* s = existing();
  return s && !s->touches_.empty() ? &s->touches_.front().touch : nullptr;
}
}  // namespace

bool pointerDown() {
  const Touch* t = primary();
  return t && t->phase == TouchPhase::Began;
}

// A cancelled touch counts as released, so code waiting for the release does not hang on a pause.
bool pointerUp() {
  const Touch* t = primary();
  return t && (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Cancelled);
}

bool pointerHeld() {
  const Touch* t = primary();
  return t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Cancelled;
}

Vec2 pointerPosition() {
  auto* s = existing();
  return s ? s->lastPointer_ : Vec2(0);
}

// Includes touches that ended this frame.
int touchCount() {
  auto* s = existing();
  return s ? int(s->touches_.size()) : 0;
}

Touch touch(int index) {
  auto* s = existing();
  if (!s || index < 0 || index >= int(s->touches_.size())) return Touch{};
  return s->touches_[size_t(index)].touch;
}

float mouseWheelDelta() {
  auto* s = existing();
  return s ? s->wheel_ : 0;
}

bool mousePresent() {
  auto* s = existing();
  return s && s->mousePresent_;
}

bool keyDown(int key) {
  auto* s = existing();
  return s && std::find(s->keysDown_.begin(), s->keysDown_.end(), key) != s->keysDown_.end();
}

}  // namespace engine::input
