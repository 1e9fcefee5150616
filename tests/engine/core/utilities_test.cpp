/*
 * Tests the engine's small helpers: random numbers, file access, logging, colours and the screen's
 * safe area. Each file test works in its own temporary folder, named with a fresh guid so that
 * runs cannot collide, and removes it at the end. Stderr logging and the screen size are
 * process-wide, so the tests that change them set them again before they finish.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "engine/core/core.h"

using namespace engine;

namespace {

TEST(Random, SameSeedSameSequenceAndRangeEdges) {
  // Adds a float draw and an integer draw into each value, so one comparison covers the seeding of
  // both overloads.
  auto draw = [] {
    std::vector<float> v;
    for (int i = 0; i < 50; ++i) v.push_back(Random::range(0.0f, 10.0f) + float(Random::range(0, 100)));
    return v;
  };
  Random::setSeed(7);
  auto a = draw();
  Random::setSeed(7);
  EXPECT_EQ(a, draw());
  Random::setSeed(8);
  EXPECT_NE(a, draw());

  EXPECT_EQ(Random::range(5, 5), 5);
  // An empty or reversed integer range gives its first argument. Otherwise the upper bound is
  // excluded, so range(0, 3) gives 0, 1 or 2, whereas the float from value() may reach 1.
  EXPECT_EQ(Random::range(5, 3), 5);
  for (int i = 0; i < 1000; ++i) {
    int n = Random::range(0, 3);
    EXPECT_TRUE(n >= 0 && n < 3);
    float f = Random::value();
    EXPECT_TRUE(f >= 0.0f && f <= 1.0f);
    EXPECT_LE(glm::length(Random::insideUnitSphere()), 1.0f);
  }
}

TEST(Random, GuidIsLowerCaseHexWithHyphens) {
  std::string g = newGuid();
  EXPECT_TRUE(std::regex_match(g, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << g;
  EXPECT_NE(g, newGuid());
}

TEST(Files, FileNameCheckRefusesAnythingThatLeavesItsFolder) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("crankset-files-" + newGuid());
  fs::create_directories(dir);
  struct Case {
    std::string name;
    bool safe;
  };
  // A name passes only as one plain path component. "..png" is fine because only the whole names
  // "." and ".." are special. The name with a NUL passes its length, 3, since a plain literal
  // would end at the NUL and test just "a".
  const Case cases[] = {{"userBike3.png", true},
                        {"../x", false},
                        {"/abs", false},
                        {"a/b", false},
                        {"a\\b", false},
                        {"", false},
                        {".", false},
                        {"..", false},
                        {std::string("a\0b", 3), false},
                        {"..png", true}};
  for (auto& c : cases) {
    EXPECT_EQ(files::isSafeFileName(c.name), c.safe) << c.name;
    auto p = files::safePath(dir, c.name);
    EXPECT_EQ(p.has_value(), c.safe) << c.name;
    if (p) {
      // The returned path has its links resolved, so the folder must be resolved too before
      // comparing; the temporary directory may itself lie behind a link.
      EXPECT_EQ(p->parent_path(), fs::weakly_canonical(dir));
    }
  }
  // A link inside the folder that points outside it is refused too.
  fs::create_directory_symlink("/tmp", dir / "link");
  // "link" is a plain name, so only resolving it on disk can show that it leads out of the folder.
  EXPECT_FALSE(files::safePath(dir, "link").has_value());
  fs::remove_all(dir);
}

TEST(Files, AtomicWriteReplacesWholeOrKeepsTheOld) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("crankset-atomic-" + newGuid());
  fs::create_directories(dir);
  std::vector<uint8_t> a{1, 2, 3}, b{4, 5};
  ASSERT_TRUE(files::writeAtomic(dir / "f", a));
  // The second content is shorter than the first, so a byte left over from the old file would show
  // in the comparison.
  ASSERT_TRUE(files::writeAtomic(dir / "f", b));
  EXPECT_EQ(*files::readAll(dir / "f"), b);
  // The parent folder is not created: the write fails and returns an error text.
  auto missing = files::writeAtomic(dir / "missing" / "f", a);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temp left
  fs::remove_all(dir);
}

TEST(Log, CaptureCountsAndKeepsTextAsWritten) {
  // Silences the console only; the capture still receives the lines.
  log::setStderrEnabled(false);
  log::Capture capture;
  log::info("<color=#FF00FF>{0}</color> {1}", "完成", 3);
  log::warning("w");
  log::error("e");
  log::setStderrEnabled(true);
  ASSERT_EQ(capture.lines().size(), 3u);
  // Only the numbered placeholders are replaced; markup and non-ASCII text pass through unchanged.
  EXPECT_EQ(capture.lines()[0].text, "<color=#FF00FF>完成</color> 3");
  EXPECT_EQ(capture.count(log::Level::Warning), 1);
  EXPECT_EQ(capture.count(log::Level::Error), 1);
}

TEST(Math, ColourParsingAndHex) {
  Color c;
  ASSERT_TRUE(Color::parseHtml("#ffae00", c));
  EXPECT_EQ(c.toHexRGB(), "FFAE00");
  EXPECT_FALSE(Color::parseHtml("#ggg000", c));
  // Channels are clamped to 0..1 and then rounded: 2 gives 255, -1 gives 0, and 0.5 * 255 = 127.5
  // gives 128.
  EXPECT_EQ(toColor32(Color(2, -1, 0.5f, 1)), (Color32{255, 0, 128, 255}));
}

}  // namespace

namespace engine {
namespace {

TEST(Files, StaleTemporariesOfOurNamingAreRemovedAtStart) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("crankset-stale-" + newGuid());
  fs::create_directories(dir / "Texture2dSaved");
  // Sets the time an hour back when old is true, so the one-minute age limit can be tested without
  // waiting.
  auto touch = [](const fs::path& p, bool old) {
    std::ofstream(p) << "x";
    if (old) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
  };
  touch(dir / "Texture2dSaved" / "userBike3.png.tmp-0a1b2c3d", true);  // a killed save's
  touch(dir / "prefs.sqlite.tmp-deadbeef", true);
  touch(dir / "Texture2dSaved" / "userBike4.png.tmp-12345678", false);  // a save running now
  touch(dir / "Texture2dSaved" / "userBike3.png", true);
  touch(dir / "notes.tmp-xyz", true);  // not our naming
  fs::create_directories(dir / "a" / "b");
  touch(dir / "a" / "b" / "deep.tmp-0a1b2c3d", true);  // only one level down is ours
  // Two of the six files go. The removal of the prefs temporary shows only in this count, as the
  // checks below do not name it.
  EXPECT_EQ(files::removeStaleTemporaries(dir, std::chrono::minutes(1)), 2);
  EXPECT_FALSE(fs::exists(dir / "Texture2dSaved" / "userBike3.png.tmp-0a1b2c3d"));
  EXPECT_TRUE(fs::exists(dir / "Texture2dSaved" / "userBike4.png.tmp-12345678"));
  EXPECT_TRUE(fs::exists(dir / "Texture2dSaved" / "userBike3.png"));
  EXPECT_TRUE(fs::exists(dir / "notes.tmp-xyz"));
  EXPECT_TRUE(fs::exists(dir / "a" / "b" / "deep.tmp-0a1b2c3d"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(Files, TheLogFileRotatesPastItsLimitKeepingOneGeneration) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("crankset-log-" + newGuid());
  fs::create_directories(dir);
  const fs::path logFile = dir / "crankset.log";
  std::ofstream(logFile) << "from an earlier run\n";  // appended to, and counted
  log::setStderrEnabled(false);
  auto opened = log::openFile(logFile.string(), 1000);
  ASSERT_TRUE(opened) << opened.error();
  // Each line takes 9 bytes with its newline, 1800 in all, and the earlier text takes 20. At most
  // 108 lines fit beside that text within 1000 bytes (20 + 108 * 9 = 992), so the file has to
  // rotate, and the other lines fit in one new file.
  for (int i = 0; i < 200; ++i) log::info("line {:03}", i);
  // Closed before the files are measured and read, so that nothing is still waiting to be written.
  log::closeFile();
  log::setStderrEnabled(true);
  EXPECT_LE(fs::file_size(logFile), 1000u);
  EXPECT_LE(fs::file_size(dir / "crankset.log.1"), 1000u);
  // Two entries: the current file and a single older generation.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  std::ifstream in(logFile);
  std::string first;
  std::getline(in, first);
  std::string line, last = first;
  while (std::getline(in, line)) last = line;
  EXPECT_EQ(last, "line 199");
  // Nothing lost at the seam: the kept generation ends right before the file begins.
  std::ifstream kept(dir / "crankset.log.1");
  std::string keptLast;
  while (std::getline(kept, line)) keptLast = line;
  EXPECT_EQ(std::stoi(keptLast.substr(5)) + 1, std::stoi(first.substr(5)));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace engine

namespace {

TEST(Screen, SafeAreaIsTheScreenLessItsInsetsAndParsesOnlyFourWholePixels) {
  Screen::setSize(1080, 2340);
  Screen::setSafeInsets({});
  EXPECT_EQ(Screen::safeArea().width, 1080);
  // The order is left, top, right, bottom. The top inset of 120 only shortens the height, while
  // the bottom one of 60 also moves y.
  Screen::setSafeInsets({0, 120, 0, 60});
  const Rect r = Screen::safeArea();
  EXPECT_EQ(r.x, 0);
  EXPECT_EQ(r.y, 60);  // bottom inset: the origin is at the bottom left
  EXPECT_EQ(r.width, 1080);
  EXPECT_EQ(r.height, 2340 - 180);
  Screen::setSafeInsets({2000, -5, 0, 0});  // wider than the screen; a negative inset reads 0
  // The width stops at 0 instead of going negative.
  EXPECT_EQ(Screen::safeArea().width, 0);
  EXPECT_EQ(Screen::safeInsets().top, 0);
  Screen::setSafeInsets({});
  Screen::setSize(720, 1280);

  struct Case {
    const char* text;
    bool ok;
  };
  // Exactly four unsigned numbers separated by bare commas are accepted; a space, a sign, a
  // missing or extra field, or a number as large as 9000 refuses the whole text. The error text is
  // empty exactly when parsing succeeds.
  for (const Case& c : {Case{"0,88,0,34", true}, Case{"10,0,10,0", true}, Case{"1,2,3", false},
                        Case{"1,2,3,4,5", false}, Case{"1,-2,3,4", false}, Case{"a,b,c,d", false}, Case{"", false},
                        Case{"1,2,3,9000", false}, Case{"1, 2,3,4", false}}) {
    const auto insets = Screen::parseSafeInsets(c.text);
    EXPECT_EQ(insets.ok(), c.ok) << c.text;
    EXPECT_EQ(insets.error().empty(), c.ok) << c.text;
  }
  // Four different values, so that swapped fields would show.
  EXPECT_EQ(*Screen::parseSafeInsets("4,88,6,34"), (Screen::SafeInsets{4, 88, 6, 34}));
}

}  // namespace
