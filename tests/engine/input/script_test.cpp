/*
 * Checks the text form of recorded input: parsing lines into frames of events, writing a script
 * back out, and refusing bad or oversized input. Each case feeds text to `Script::parse`, `read`
 * or `load`, which return a result holding either the script or an error message. Parsed events
 * are grouped by frame number, and a frame may also carry a duration. The error texts are compared
 * literally, so changing the wording in the parser means changing it here too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/input/input.h"

namespace engine::input {
namespace {

TEST(InputScript, ReadsEveryVerbCommentsAndBlankLines) {
  auto script = Script::parse(
      "# a recorded session\n"
      "\n"
      "1 dt 0.016\n"
      "1 down 10 20   # thumb\n"
      "2 move 11.5 -3\n"
      "2 up 12 20\n"
      "4 tap 360 640\n"
      "4 wheel -1\n"
      "7 touchdown 3 1 2\n"
      "7 touchmove 3 4 5\r\n"
      "8 touchup 3 4 5\n"
      "8 touchcancel 1 0 0\n");
  ASSERT_TRUE(script) << script.error();
  // Lines that share a frame number are merged: the numbers 1, 2, 4, 7 and 8 give five frames.
  // Indexing `frames()` therefore counts recorded frames, so index 2 is frame 4 and index 3 is
  // frame 7.
  ASSERT_EQ(script->frames().size(), 5u);
  EXPECT_EQ(script->dtForFrame(1), 0.016);
  // A frame without its own `dt` line reports no duration; it does not inherit the one set on
  // frame 1.
  EXPECT_EQ(script->dtForFrame(2), std::nullopt);
  EXPECT_EQ(script->lastFrame(), 8u);
  const auto& f2 = script->frames()[1];
  ASSERT_EQ(f2.events.size(), 2u);
  EXPECT_EQ(f2.events[0].kind, Event::Kind::PointerMove);
  EXPECT_EQ(f2.events[0].position, Vec2(11.5f, -3));
  EXPECT_EQ(script->frames()[2].events[1].wheel, -1);
  const auto& touch = script->frames()[3].events[1];
  EXPECT_EQ(touch.kind, Event::Kind::TouchMove);
  EXPECT_EQ(touch.id, 3);
  // This event's line ends in \r\n, so a carriage return must not become part of the last number.
  EXPECT_EQ(touch.position, Vec2(4, 5));
}

TEST(InputScript, AMalformedLineIsNamedWithItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"1 jump 3 4", "line 1: unknown verb 'jump'"},
      {"1 down 3", "line 1: 'down' takes x and y (1 given after the verb)"},
      {"1 down 3 4 5", "line 1: 'down' takes x and y (3 given after the verb)"},
      {"# ok\n\n1 down x 4", "line 3: 'x' is not a number"},
      {"1 down 3 nan", "line 1: 'nan' is not a number"},
      {"1 down 3 4e999", "line 1: '4e999' is not a number"},
      {"1 down 3 1e39", "line 1: '1e39' is not a number"},
      {"1 touchdown 2 3", "line 1: 'touchdown' takes an id and x and y (2 given after the verb)"},
      {"1 touchdown -1 3 4", "line 1: '-1' is not a finger id (an integer from 0)"},
      {"1 wheel", "line 1: 'wheel' takes one number (0 given after the verb)"},
      {"1 key", "line 1: 'key' takes a key code (0 given after the verb)"},
      {"1 key s", "line 1: 's' is not a key code (an integer from 0)"},
      {"0 down 1 1", "line 1: '0' is not a frame number (an integer from 1)"},
      {"1.5 down 1 1", "line 1: '1.5' is not a frame number (an integer from 1)"},
      {"down 1 1", "line 1: 'down' is not a frame number (an integer from 1)"},
      {"5", "line 1: missing a verb after the frame number"},
      {"5 down 1 1\n4 up 1 1", "line 2: frame 4 comes after frame 5; frames must not decrease"},
      {"1 dt 0", "line 1: 'dt' must be positive"},
      {"1 dt fast", "line 1: 'fast' is not a number"},
      {"1 dt", "line 1: 'dt' takes one number: the frame's duration in seconds"},
  };
  for (const Case& c : cases) {
    auto script = Script::parse(c.text);
    EXPECT_FALSE(script) << c.text;
    EXPECT_EQ(script.error(), c.error) << c.text;
  }
}

TEST(InputScript, TextRoundTripsExactly) {
  Script s;
  // Neither 1/60 nor 0.1f has a short exact decimal form, so the text must carry enough digits to
  // read back the identical value.
  s.setDt(1, 1.0 / 60);
  s.add(1, Event{Event::Kind::Tap, 0, Vec2(0.1f, 719.3f), 0});
  s.add(3, Event{Event::Kind::TouchCancel, 9, Vec2(-2, 3), 0});
  s.add(2, Event{Event::Kind::Wheel, 0, Vec2(0), 0.25f});  // added out of order: kept sorted
  // For a key event the second field, elsewhere the finger id, carries the key code.
  s.add(3, Event{Event::Kind::Key, 'k', Vec2(0), 0});
  auto back = Script::parse(s.toText());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->toText(), s.toText());
  EXPECT_EQ(back->dtForFrame(1), 1.0 / 60);
  ASSERT_EQ(back->frames().size(), 3u);
  EXPECT_EQ(back->frames()[0].events[0].position, Vec2(0.1f, 719.3f));
  EXPECT_EQ(back->frames()[1].events[0].wheel, 0.25f);
}

TEST(InputScript, AMissingFileIsAnError) {
  auto missing = Script::load("/nonexistent/folder/input.txt");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.error().find("/nonexistent/folder/input.txt"), std::string::npos);
  // Loading has to fail for a path that exists but is a directory, not just for a missing one.
  EXPECT_FALSE(Script::load(std::filesystem::temp_directory_path())) << "a folder is not a script";
}

}  // namespace
}  // namespace engine::input

namespace engine::input {
namespace {

TEST(InputScript, FramesLinesAndSizeAreBounded) {
  struct Case {
    std::string text;
    const char* error;  // nullptr: accepted
  };
  // The 11 characters before the padding bring this line to 4107 bytes, over the 4096 limit. The
  // limit covers the raw line, so a comment does not escape it.
  const std::string longComment = "1 tap 1 1 #" + std::string(Script::kMaxLineBytes, 'x');
  // Values sit on both sides of each bound: frame 10000000 passes and 10000001 fails.
  // 9223372036854775807 still fits a signed 64-bit integer and is reported as too late a frame,
  // while the twenty-digit number does not fit and is reported as no frame number.
  const Case cases[] = {
      {std::to_string(Script::kMaxFrame) + " tap 1 1", nullptr},
      {std::to_string(Script::kMaxFrame + 1) + " tap 1 1", "line 1: frame 10000001 is beyond the last frame"},
      {"1000000000000 tap 1 1", "line 1: frame 1000000000000 is beyond"},
      {"9223372036854775807 tap 1 1", "line 1: frame 9223372036854775807 is beyond"},
      {"99999999999999999999 tap 1 1", "line 1: '99999999999999999999' is not a frame number"},
      {"1 tap 1 1\n" + longComment, "line 2: longer than 4096 bytes"},
      {std::string(Script::kMaxLineBytes, ' ') + "\n2 tap 1 1", nullptr},
  };
  for (const Case& c : cases) {
    for (bool stream : {false, true}) {
      SCOPED_TRACE(c.text.substr(0, 40) + (stream ? " (stream)" : ""));
      std::istringstream in(c.text);
      auto script = stream ? Script::read(in) : Script::parse(c.text);
      EXPECT_EQ(script.ok(), c.error == nullptr) << script.error();
      if (c.error) {
        // Just the start of the message is compared, so the table can leave out how it ends.
        EXPECT_TRUE(script.error().starts_with(c.error)) << script.error();
      }
    }
  }
}

// A device that never ends is refused before it is read; a stream that never ends stops at
// the first bound, having read only that much.
TEST(InputScript, AnEndlessFileStopsAtTheFirstBound) {
  for (const char* device : {"/dev/zero", "/dev/urandom"}) {
    if (!std::filesystem::exists(device)) continue;
    auto script = Script::load(device);
    EXPECT_FALSE(script);
    EXPECT_NE(script.error().find("not a regular file"), std::string::npos) << device << ": " << script.error();
  }
  // An endless stream of short comment lines stops at the size bound.
  struct Endless : std::streambuf {
    Endless() {
      // Each line is 4095 '#' characters and a newline, short enough for the line limit, so the
      // total size is the bound that triggers.
      for (size_t i = 0; i < sizeof block; ++i) block[i] = i % 4096 == 4095 ? '\n' : '#';
    }
    int_type underflow() override {
      // Hands out the same 64 KiB block again whenever the reader has used it up, so the end of
      // the stream never comes. The limit of 67108864 bytes is reached after 1024 blocks.
      setg(block, block, block + sizeof block);
      return traits_type::to_int_type(block[0]);
    }
    char block[1 << 16];
  } endless;
  std::istream in(&endless);
  auto script = Script::read(in);
  EXPECT_FALSE(script);
  EXPECT_NE(script.error().find("larger than 67108864 bytes"), std::string::npos) << script.error();
}

}  // namespace
}  // namespace engine::input
