/*
 * Checks how queued input events turn into per-frame pointer, touch, wheel and key state. Events
 * are queued between frames, Runtime::frame applies them, and the state then holds until the next
 * frame, where tests and component updates read it. An event that would hide a press or release
 * within one frame waits for a later one. Scripts and recordings feed the same state, so a session
 * can be replayed and compared as text.
 */
#include "engine/input/input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/core.h"

namespace engine {
namespace {

using Kind = input::Event::Kind;

// For a Key event the id carries the key. The last field is the wheel amount, fixed at 0 here, so
// the wheel test builds its events directly.
input::Event ev(Kind kind, float x = 0, float y = 0, int id = 0) { return input::Event{kind, id, Vec2(x, y), 0}; }

// What the primary pointer looked like in one frame.
struct PointerFrame {
  // down and up each last one frame; held is already true in the press frame and already false in
  // the release frame.
  bool down, up, held;
  bool operator==(const PointerFrame&) const = default;
};
PointerFrame pointer() { return {input::pointerDown(), input::pointerUp(), input::pointerHeld()}; }

TEST(Input, ATapIsDownInOneFrameAndUpInTheNext) {
  Runtime rt;
  // One Tap stands for a press and a release, spread over two frames so that code polling once per
  // frame sees both.
  input::queue(ev(Kind::Tap, 360, 640));
  rt.frame(1.0 / 60);
  EXPECT_EQ(pointer(), (PointerFrame{true, false, true}));
  EXPECT_EQ(input::pointerPosition(), Vec2(360, 640));
  rt.frame(1.0 / 60);
  EXPECT_EQ(pointer(), (PointerFrame{false, true, false}));
  rt.frame(1.0 / 60);
  EXPECT_EQ(pointer(), (PointerFrame{false, false, false}));
  EXPECT_EQ(input::touchCount(), 0);
  EXPECT_EQ(input::pointerPosition(), Vec2(360, 640));  // where it was last seen
}

TEST(Input, EventsPastAReleaseWaitTheirTurnInOrder) {
  Runtime rt;
  // Two quick clicks arrive between two frames: each press and release gets its own frame.
  for (Kind k : {Kind::PointerDown, Kind::PointerUp, Kind::PointerDown, Kind::PointerUp}) input::queue(ev(k, 5, 5));
  std::vector<PointerFrame> seen;
  for (int i = 0; i < 5; ++i) {
    rt.frame(1.0 / 60);
    seen.push_back(pointer());
  }
  // Four events need four frames, since a release does not share a frame with its press, nor the
  // next press with that release. The fifth frame shows the pointer at rest.
  const std::vector<PointerFrame> expected = {
      {true, false, true}, {false, true, false}, {true, false, true}, {false, true, false}, {false, false, false}};
  EXPECT_EQ(seen, expected);
}

TEST(Input, TheHeldMouseIsTheFirstTouchAndMovesGiveDeltas) {
  Runtime rt;
  input::queue(ev(Kind::PointerMove, 1, 1));  // hover: no touch
  rt.frame(1.0 / 60);
  EXPECT_EQ(input::touchCount(), 0);
  EXPECT_EQ(input::pointerPosition(), Vec2(1, 1));

  input::queue(ev(Kind::PointerDown, 10, 10));
  input::queue(ev(Kind::PointerMove, 12, 10));  // same frame: still Began, delta stays 0
  rt.frame(1.0 / 60);
  ASSERT_EQ(input::touchCount(), 1);
  EXPECT_EQ(input::touch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input::touch(0).position, Vec2(12, 10));

  input::queue(ev(Kind::PointerMove, 15, 14));
  input::queue(ev(Kind::PointerMove, 20, 20));
  rt.frame(1.0 / 60);
  EXPECT_EQ(input::touch(0).phase, TouchPhase::Moved);
  // Measured from where the last frame left the touch, (12, 10), to (20, 20); the press position
  // (10, 10) no longer matters.
  EXPECT_EQ(input::touch(0).deltaPosition, Vec2(8, 10));  // both moves of the frame
  EXPECT_TRUE(input::pointerHeld());

  rt.frame(1.0 / 60);
  EXPECT_EQ(input::touch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(input::touch(0).deltaPosition, Vec2(0));

  input::queue(ev(Kind::PointerUp, 21, 20));
  rt.frame(1.0 / 60);
  // A released touch stays listed for one frame, so its end can be read, and is gone in the next.
  EXPECT_EQ(input::touch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input::touch(0).deltaPosition, Vec2(1, 0));
  EXPECT_TRUE(input::pointerUp());
  rt.frame(1.0 / 60);
  EXPECT_EQ(input::touchCount(), 0);
  EXPECT_EQ(input::touch(0).fingerId, 0);  // out of range: a default touch
}

TEST(Input, TouchesKeepTheirIdsAndPhasesAndThePrimaryIsTheFirst) {
  Runtime rt;
  input::queue(ev(Kind::TouchDown, 100, 100, 4));
  rt.frame(1.0 / 60);
  input::queue(ev(Kind::TouchDown, 300, 300, 9));
  input::queue(ev(Kind::TouchMove, 90, 100, 4));
  rt.frame(1.0 / 60);
  ASSERT_EQ(input::touchCount(), 2);
  EXPECT_EQ(input::touch(0).fingerId, 4);
  EXPECT_EQ(input::touch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(input::touch(1).fingerId, 9);
  EXPECT_EQ(input::touch(1).phase, TouchPhase::Began);
  EXPECT_FALSE(input::pointerDown()) << "a second finger is not the primary pointer";
  EXPECT_EQ(input::pointerPosition(), Vec2(90, 100));

  input::queue(ev(Kind::TouchCancel, 300, 300, 9));
  input::queue(ev(Kind::TouchMove, 1, 1, 77));  // unknown finger: ignored
  rt.frame(1.0 / 60);
  EXPECT_EQ(input::touch(1).phase, TouchPhase::Cancelled);
  // The cancelled touch was the second finger, so the primary pointer reports no release.
  EXPECT_FALSE(input::pointerUp());

  input::queue(ev(Kind::TouchUp, 90, 100, 4));
  rt.frame(1.0 / 60);
  // Finger 9 was listed as cancelled for one frame and has now left; finger 4 is still at index 0.
  ASSERT_EQ(input::touchCount(), 1);
  EXPECT_EQ(input::touch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(input::pointerUp());
}

TEST(Input, PausingTheAppCancelsItsTouches) {
  Runtime rt;
  input::queue(ev(Kind::PointerDown, 1, 1));
  input::queue(ev(Kind::TouchDown, 5, 5, 2));
  rt.frame(1.0 / 60);
  // Pausing ends touches without any release event: the mouse's touch reads Ended and the finger's
  // Cancelled. pointerUp is reported too, so code waiting for a release is not left hanging.
  rt.setApplicationPaused(true);
  rt.frame(1.0 / 60);
  ASSERT_EQ(input::touchCount(), 2);
  EXPECT_EQ(input::touch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input::touch(1).phase, TouchPhase::Cancelled);
  EXPECT_TRUE(input::pointerUp());
  rt.frame(1.0 / 60);
  EXPECT_EQ(input::touchCount(), 0);
}

TEST(Input, WheelStepsCountForOneFrame) {
  Runtime rt;
  input::queue(input::Event{Kind::Wheel, 0, Vec2(0), 1});
  input::queue(input::Event{Kind::Wheel, 0, Vec2(0), 0.5f});
  rt.frame(1.0 / 60);
  // Steps within one frame add up, 1 + 0.5, and the sum returns to 0 in the next frame.
  EXPECT_EQ(input::mouseWheelDelta(), 1.5f);
  rt.frame(1.0 / 60);
  EXPECT_EQ(input::mouseWheelDelta(), 0);
  EXPECT_FALSE(input::mousePresent());
  input::setMousePresent(true);
  EXPECT_TRUE(input::mousePresent());
}

TEST(Input, AKeyIsDownForTheFrameItWentDownIn) {
  Runtime rt;
  input::queue(ev(Kind::Key, 0, 0, 's'));
  rt.frame(1.0 / 60);
  EXPECT_TRUE(input::keyDown('s'));
  EXPECT_FALSE(input::keyDown('k'));
  rt.frame(1.0 / 60);
  EXPECT_FALSE(input::keyDown('s'));
}

// A component that writes down what it sees each frame, for comparing runs.
struct Observer : Component {
  std::ostringstream* log = nullptr;

 protected:
  // Writes one line per frame: frame number, the down, up and held flags, position, touch count, a
  // bracket per touch with id, phase number and horizontal delta, then the frame time. "2 101
  // 100,200 1 [0 0 0] 0.05" is frame 2 with a press at (100, 200) and a frame time of 0.05.
  void onUpdate() override {
    *log << Time::frameCount() << ' ' << input::pointerDown() << input::pointerUp() << input::pointerHeld() << ' '
         << input::pointerPosition().x << ',' << input::pointerPosition().y << ' ' << input::touchCount();
    for (int i = 0; i < input::touchCount(); ++i)
      *log << " [" << input::touch(i).fingerId << ' ' << int(input::touch(i).phase) << ' '
           << input::touch(i).deltaPosition.x << ']';
    *log << ' ' << Time::unscaledDeltaTime() << '\n';
  }
};

// Runs a session: frames as long as the script (or `frames`), each with its recorded time.
std::string runSession(const std::function<void(uint64_t frame)>& beforeFrame, uint64_t frames) {
  Runtime rt;
  std::ostringstream log;
  GameObject::create("observer")->add<Observer>()->log = &log;
  for (uint64_t n = 1; n <= frames; ++n) {
    // Must come before the frame time is asked for, because the callback starts the script in
    // frame 1 and the script may set that time. Frames without a recorded time take 1/60 s.
    beforeFrame(n);
    rt.frame(input::dtForFrame(n).value_or(1.0 / 60));
  }
  return log.str();
}

TEST(Input, AScriptPlaysFrameForFrameAndARecordingReplaysTheSame) {
  auto script = input::Script::parse(
      "2 dt 0.05\n"
      "2 tap 100 200\n"
      "3 down 5 5\n"  // waits: the tap's release comes first
      "5 move 8 9\n"
      "6 touchdown 2 50 50\n"
      "7 up 8 9\n"
      "7 touchmove 2 60 50\n"
      "8 dt 0.1\n"
      "9 touchup 2 60 50\n");
  ASSERT_TRUE(script) << script.error();
  // Two frames beyond the last scripted one leave room for events that had to wait.
  const uint64_t frames = script->lastFrame() + 2;

  auto played = [&] {
    return runSession(
        [&](uint64_t n) {
          if (n == 1) input::play(*script);
        },
        frames);
  };
  const std::string first = played();
  EXPECT_EQ(played(), first);
  EXPECT_NE(first.find("2 101 100,200 1 [0 0 0] 0.05\n"), std::string::npos) << first;
  EXPECT_NE(first.find("3 010 100,200 1 [0 3 0]"), std::string::npos) << first;
  // The press scripted for frame 3 lands in frame 4, because frame 3 is taken by the tap's
  // release.
  EXPECT_NE(first.find("4 101 5,5 1 [0 0 0]"), std::string::npos) << first;

  // Live events recorded during a session replay to the same frames.
  const auto file = files::dataDir() / ("input-record-" + newGuid() + ".txt");
  const std::string live = runSession(
      [&](uint64_t n) {
        if (n == 1) {
          // A failed ASSERT_TRUE leaves only this lambda, not the whole test.
          ASSERT_TRUE(input::startRecording(file).ok());
        }
        // Queues the script's events one by one as if they were live, without its frame times, so
        // each live frame lasts 1/60 s.
        for (const auto& f : script->frames())
          if (f.frame == n)
            for (const auto& e : f.events) input::queue(e);
      },
      frames);
  // Read back only after runSession has returned, when the recording session's Runtime no longer
  // exists.
  auto recorded = input::Script::load(file);
  ASSERT_TRUE(recorded) << recorded.error();
  std::filesystem::remove(file);
  const std::string replayed = runSession(
      [&](uint64_t n) {
        if (n == 1) input::play(*recorded);
      },
      frames);
  // The live run had no frame times to follow; the replay follows the recorded ones (1/60).
  EXPECT_EQ(replayed, live);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(Input, TouchesAreCappedAndTheRestIgnoredWithOneWarning) {
  Runtime rt;
  log::setStderrEnabled(false);
  log::Capture capture;
  constexpr int kFingers = 40'000;
  for (int id = 0; id < kFingers; ++id) input::queue(input::Event{Kind::TouchDown, id, Vec2(1, 1), 0});
  rt.frame(1.0 / 60);
  EXPECT_EQ(input::touchCount(), input::kMaxTouches);
  // The places go to the first fingers in queue order, so the last one holds id kMaxTouches - 1.
  EXPECT_EQ(input::touch(input::kMaxTouches - 1).fingerId, input::kMaxTouches - 1);
  // Moves and releases of the ignored fingers change nothing; a lifted finger frees a place.
  for (int id = kFingers - 1; id >= input::kMaxTouches - 1; --id)
    input::queue(input::Event{Kind::TouchUp, id, Vec2(2, 2), 0});
  // Of all these releases only the one for id kMaxTouches - 1 belongs to a tracked touch. It is
  // still counted in the frame that ends it, so a second frame is needed before the count drops.
  rt.frame(1.0 / 60);
  rt.frame(1.0 / 60);
  EXPECT_EQ(input::touchCount(), input::kMaxTouches - 1);
  // An id not used before, which takes the place just freed.
  input::queue(input::Event{Kind::TouchDown, kFingers, Vec2(3, 3), 0});
  rt.frame(1.0 / 60);
  EXPECT_EQ(input::touchCount(), input::kMaxTouches);
  // One warning covers all the ignored fingers, so a flood of touches does not flood the log.
  EXPECT_EQ(capture.count(log::Level::Warning), 1);
  log::setStderrEnabled(true);
}

}  // namespace
}  // namespace engine
