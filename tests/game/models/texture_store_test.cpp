/*
 * Checks how bike paintings are kept as image files: naming, saving, loading and removing through
 * Texture2DSaver, and the blank picture that loadPaintTexture falls back to. Most tests write
 * under the fixture's data folder dir_, either through the saver or as raw bytes that the saver
 * would never produce, then read back pixels, files on disk and captured warnings. A log capture
 * counts only what happens after it is created, so its place among the calls decides the expected
 * number. The last two tests put links, special files and oversized images where a painting
 * belongs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "../shell/shell_fixture.h"
#include "engine/render/image_file.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"
#include "game/models/bike_ctr.h"
#include "game/models/player_bike_tex_ctr.h"
#include "game/models/texture2d_saver.h"

using Pelmar::Texture2DSaver;
using Pelmar::Texture2DSaverType;
namespace fs = std::filesystem;

namespace {

using TextureStore = ShellTest;

// Builds a square of one colour with a single odd pixel at index 0. A plain square would compare
// equal even if it came back flipped; the odd pixel, with its low alpha, makes such a change
// visible. The size must be at least 1.
std::shared_ptr<engine::Texture> painted(int size, engine::Color32 c) {
  auto t = std::make_shared<engine::Texture>(size, size, engine::TextureFormat::RGBA8);
  auto px = t->editPixels32();
  std::fill(px.begin(), px.end(), c);
  px[0] = {1, 2, 3, 4};
  return t;
}

// Puts bytes on disk without going through the saver. The parent folder is made first because
// ofstream does not create folders, and the temporary stream closes at the end of its statement,
// so the file is complete on return.
void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(TextureFileName, ExtensionRules) {
  struct Case {
    const char* in;
    const char* out;
    Texture2DSaverType type;
  };
  // Only a name without an extension gains one. The name's case is kept, "pic.jpeg" keeps its
  // ending yet counts as PNG, and in "a.b.png" the last dot decides.
  const Case cases[] = {{"userBike2", "userBike2.png", Texture2DSaverType::PNG},
                        {"pic.JPG", "pic.JPG", Texture2DSaverType::JPG},
                        {"pic.jpeg", "pic.jpeg", Texture2DSaverType::PNG},
                        {"a.b.png", "a.b.png", Texture2DSaverType::PNG}};
  for (const Case& c : cases) {
    // Starts as JPG so that the PNG rows prove FileName really writes the argument.
    Texture2DSaverType type = Texture2DSaverType::JPG;
    EXPECT_EQ(Texture2DSaver::FileName(c.in, type), c.out);
    EXPECT_EQ(type, c.type) << c.in;
  }
}

TEST_F(TextureStore, SaveGetRoundTripOverwritesAndRemoves) {
  auto t = painted(512, {200, 100, 50, 255});
  auto name = Texture2DSaver::Save(*t, "userBike3");
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "userBike3.png");
  auto back = Texture2DSaver::Get("userBike3");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->width(), 512);
  EXPECT_TRUE(std::equal(back->pixels32().begin(), back->pixels32().end(), t->pixels32().begin()));
  // A smaller image over it leaves nothing of the old one.
  ASSERT_TRUE(Texture2DSaver::Save(*painted(8, {0, 0, 0, 0}), "userBike3"));
  EXPECT_EQ(Texture2DSaver::Get("userBike3")->width(), 8);
  Texture2DSaver::Remove("userBike3");
  EXPECT_FALSE(Texture2DSaver::Get("userBike3"));
  Texture2DSaver::Remove("userBike3");  // a missing file is no error
  // No name: a fresh GUID.
  auto guid = Texture2DSaver::Save(*t, std::nullopt);
  ASSERT_TRUE(guid);
  // A GUID in text form is 32 hex digits and 4 hyphens, and ".png" adds the other 4 characters.
  EXPECT_EQ(guid->size(), 36u + 4u);
  EXPECT_TRUE(fs::exists(fs::path(Texture2DSaver::Folder()) / *guid));
}

TEST_F(TextureStore, NamesThatCouldLeaveTheFolderAreRefused) {
  auto t = painted(4, {9, 9, 9, 255});
  // A file beside the folder that a "../" name would reach.
  fs::path outside = engine::files::dataDir() / "x.png";
  // The outside file is a valid PNG, so an empty result from Get("../x") means the name was
  // refused, not that decoding failed.
  writeBytes(outside, engine::encodePng(*t));
  // The explicit length keeps the zero byte inside the last name; built from a plain C string it
  // would end after "a".
  const std::string cases[] = {"../x", "/abs", "a/b", "a\\b", "", ".", "..", std::string("a\0b", 3)};
  for (const std::string& name : cases) {
    auto saved = Texture2DSaver::Save(*t, name);
    EXPECT_FALSE(saved) << name;
    EXPECT_FALSE(saved.error().empty());
    EXPECT_FALSE(Texture2DSaver::Get(name)) << name;
    // Nothing is returned to check here; the outside file still existing after the loop is the
    // proof.
    Texture2DSaver::Remove(name);
  }
  EXPECT_TRUE(fs::exists(outside));
  // Joining a folder with an absolute path drops the folder, so an unchecked "/abs" would have
  // landed at the root.
  EXPECT_FALSE(fs::exists("/abs.png"));
}

TEST_F(TextureStore, DamagedOrWrongSizedImagesShowBlank) {
  auto t = painted(512, {200, 100, 50, 255});
  auto png = engine::encodePng(*t);
  fs::path folder = Texture2DSaver::Folder();
  // Half of a real PNG still has a good header, so the damage shows only once the pixel data is
  // read.
  writeBytes(folder / "userBike1.png", {png.begin(), png.begin() + static_cast<long>(png.size() / 2)});
  writeBytes(folder / "userBike2.png", engine::encodePng(*painted(256, {255, 0, 0, 255})));
  EXPECT_FALSE(Texture2DSaver::Get("userBike1"));
  // Created after the Get above, so that call cannot add to the count. Of the three names below,
  // userBike6 has no file and must go blank without a warning.
  engine::log::Capture capture;
  for (const char* name : {"userBike1", "userBike2", "userBike6"}) {
    engine::Texture t2d(512, 512);
    // Opaque black differs from the blank result, white with zero alpha, so a texture left
    // untouched would fail at both corners.
    t2d.fill({0, 0, 0, 1});
    loadPaintTexture(t2d, name);
    EXPECT_EQ(t2d.getPixel(0, 0), (engine::Color{1, 1, 1, 0})) << name;
    EXPECT_EQ(t2d.getPixel(511, 511), (engine::Color{1, 1, 1, 0})) << name;
  }
  EXPECT_EQ(capture.count(engine::log::Level::Warning), 2);  // the damaged and the small one
}

TEST_F(TextureStore, AFailedSaveReportsAndKeepsTheOldFile) {
  auto oldImage = painted(16, {10, 20, 30, 255});
  ASSERT_TRUE(Texture2DSaver::Save(*oldImage, "userBike4"));
  fs::path folder = Texture2DSaver::Folder();
  // The target of the rename is blocked: a folder of that name in the way of a second file.
  fs::create_directories(folder / "userBike5.png" / "inside");
  // A file cannot be renamed over a folder, so this save fails at its last step, when a temporary
  // file may already exist.
  auto blocked = Texture2DSaver::Save(*painted(16, {0, 0, 0, 0}), "userBike5");
  EXPECT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
  // A folder that cannot be made: the store's folder is a plain file.
  engine::files::setDataDir(dir_ / "other");
  fs::create_directories(dir_ / "other");
  writeBytes(dir_ / "other" / "Texture2dSaved", {1, 2, 3});
  EXPECT_FALSE(Texture2DSaver::Save(*oldImage, "userBike4"));
  // Back to the first data folder, where userBike4 must still hold its old pixels.
  engine::files::setDataDir(dir_);
  auto back = Texture2DSaver::Get("userBike4");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->getPixel(5, 5), engine::toColor({10, 20, 30, 255}));
  // No temporary files are left behind.
  int files = 0;
  // Adds 1 for a regular file and 0 for a folder, so the blocking userBike5.png is not counted and
  // only userBike4.png remains.
  for (auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(TextureStore, ThePlayersRaceBikeShowsItsSavedPaintingOrNone) {
  auto paintingOf3 = painted(512, {0, 200, 0, 255});
  ASSERT_TRUE(Texture2DSaver::Save(*paintingOf3, paintImageName(3)));
  // Bike 3 has a saved painting and bike 4 has none, so one pass covers loading and the other the
  // blank fallback.
  for (int id : {3, 4}) {
    engine::GameObject* bike = engine::GameObject::create("bike");
    bike->add<BikeCtr>();
    auto* tex = bike->add<PlayerBikeTexCtr>();
    tex->Init(id);
    ASSERT_TRUE(tex->t2d);
    EXPECT_EQ(tex->bikeName, "userBike" + std::to_string(id));
    // The material must hold the very same texture object, otherwise the pixel check below would
    // say nothing about what is drawn.
    EXPECT_EQ(tex->mat->getTexture(engine::Material::kMainTex), tex->t2d);
    engine::Color expected = id == 3 ? engine::toColor({0, 200, 0, 255}) : engine::Color{1, 1, 1, 0};
    EXPECT_EQ(tex->t2d->getPixel(100, 100), expected) << id;
  }
}

}  // namespace

namespace {

// What stands where a painting should be: each is refused with one warning, before its body is
// read (a sparse gigabyte costs nothing).
TEST_F(TextureStore, AnythingButASmallImageFileInAPaintingsPlaceIsRefusedWithAWarning) {
  fs::path folder = Texture2DSaver::Folder();
  fs::create_directories(folder);
  auto png = engine::encodePng(*painted(512, {200, 100, 50, 255}));
  writeBytes(dir_ / "elsewhere.png", png);
  // A PNG header claiming 100000 x 100000 pixels on a small file.
  std::vector<uint8_t> bigHeader(png.begin(), png.end());
  // A PNG stores its width at byte 16 and its height at byte 20, high byte first: 0x000186A0 is
  // 65536 + 34304 + 160 = 100000.
  for (int at : {16, 20}) {
    bigHeader[size_t(at)] = 0;
    bigHeader[size_t(at) + 1] = 0x01;
    bigHeader[size_t(at) + 2] = 0x86;
    bigHeader[size_t(at) + 3] = 0xA0;
  }
  struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;  // false: cannot be made here (skipped)
    const char* says;
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, "a folder"},
      {"a link to a good image",
       [&](const fs::path& p) {
         // The target is a good painting, so the refusal can only come from the link itself.
         fs::create_symlink(dir_ / "elsewhere.png", p);
         return true;
       },
       "a symbolic link"},
      {"a link to nowhere",
       [](const fs::path& p) {
         fs::create_symlink("/nonexistent/x.png", p);
         return true;
       },
       "a symbolic link"},
      {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "a FIFO"},
      {"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; },
       "a device"},
      {"a sparse gigabyte",
       [](const fs::path& p) {
         // resize_file needs an existing file, so an empty one is made first and then stretched
         // without writing data.
         std::ofstream(p).close();
         fs::resize_file(p, uint64_t(1) << 30);
         return true;
       },
       "bytes, more than"},
      {"a header claiming a huge image",
       [&](const fs::path& p) {
         writeBytes(p, bigHeader);
         return true;
       },
       "claims 100000x100000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path place = folder / "userBike1.png";
    // The previous case may have left a folder, a link or a device here. remove_all takes any of
    // them and deletes a link without touching its target.
    fs::remove_all(place);
    if (!c.make(place)) continue;  // a device node needs root
    engine::log::Capture capture;
    engine::Texture t2d(512, 512);
    // Opening a FIFO for reading normally waits for a writer, and there is none, so a loader that
    // opened it that way would hang here.
    loadPaintTexture(t2d, "userBike1");
    EXPECT_EQ(t2d.getPixel(3, 3), (engine::Color{1, 1, 1, 0}));
    EXPECT_EQ(capture.count(engine::log::Level::Warning), 1);
    EXPECT_TRUE(capture.contains(c.says)) << (capture.lines().empty() ? "" : capture.lines()[0].text);
    // Comes after the warning count, so what GetAll logs does not disturb it. A refused image
    // leaves a null in its slot.
    EXPECT_EQ(Texture2DSaver::GetAll({"userBike1"})[0], nullptr);
  }
  fs::remove_all(folder / "userBike1.png");
}

TEST_F(TextureStore, APaintingsFolderLinkedOutsideTheDataFolderIsRefused) {
  const fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside");
  fs::remove_all(outside);
  fs::create_directories(outside);
  auto t = painted(512, {1, 2, 3, 255});
  writeBytes(outside / "userBike2.png", engine::encodePng(*t));
  // Frees the folder's name so that the link can take it.
  fs::remove_all(Texture2DSaver::Folder());
  fs::create_directory_symlink(outside, dir_ / "Texture2dSaved");
  engine::log::Capture capture;
  EXPECT_FALSE(Texture2DSaver::Get("userBike2"));
  EXPECT_FALSE(Texture2DSaver::Save(*t, "userBike3"));
  Texture2DSaver::Remove("userBike2");
  EXPECT_TRUE(fs::exists(outside / "userBike2.png"));
  EXPECT_FALSE(fs::exists(outside / "userBike3.png"));
  // One warning each from Get, Save and Remove.
  EXPECT_EQ(capture.count(engine::log::Level::Warning), 3);
  EXPECT_TRUE(capture.contains("leads outside the data folder"));
  // A link that stays inside the data folder is fine.
  fs::remove(dir_ / "Texture2dSaved");
  fs::create_directories(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "Texture2dSaved");
  EXPECT_TRUE(Texture2DSaver::Save(*t, "userBike3"));
  EXPECT_TRUE(fs::exists(dir_ / "real" / "userBike3.png"));
  // This folder lies beside dir_, not inside it, so the test has to delete it itself.
  fs::remove_all(outside);
}

}  // namespace
