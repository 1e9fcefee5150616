/*
 * Drives the garage's bike row and its painting mode in a small hand-built world. makeGarage
 * writes the stored progress, boots the game on it and wires a BikeListCtr to a PaintCtr over
 * seven bikes; the tests then queue pointer events or call button handlers and run frames so the
 * controllers can react. Row position, ownership and money are read back from the list, the game
 * and Prefs, and paintings from the live texture and the saved file. Frames matter throughout,
 * because a queued event or a moved row takes effect only when one runs.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "../../shell/shell_fixture.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/ui/ui.h"
#include "game/models/bike_ctr.h"
#include "game/models/texture2d_saver.h"
#include "game/screens/garage/bike_shop.h"

using engine::Prefs;
using engine::Vec2;
using engine::Vec3;
namespace fs = std::filesystem;

namespace {

// Bikes stand 2 units apart, so the index is -x / 2 rounded, with halves going to the even number:
// -3 gives 1.5 and bike 2, -5 gives 2.5 and also bike 2, -1 gives 0.5 and bike 0.
TEST(BikeRow, NearestBikeAndDragLimits) {
  struct Case {
    float x;
    int bike;
  };
  for (Case c : {Case{-3, 2}, {-5, 2}, {-1, 0}, {-6, 3}, {1, 0}, {-12.68f, 6}, {-2.9f, 1}})
    EXPECT_EQ(BikeListCtr::NearestBike(c.x), c.bike) << c.x;
  // With seven bikes the row may be pulled from 1 down to -12.68, a little past the resting places
  // 0 and -12 of the first and last bike.
  EXPECT_FLOAT_EQ(BikeListCtr::ClampListX(5, 7), 1);
  EXPECT_FLOAT_EQ(BikeListCtr::ClampListX(-50, 7), -12.68f);
  EXPECT_FLOAT_EQ(BikeListCtr::ClampListX(-4, 7), -4);
}

class GarageTest : public ShellTest {
 protected:
  GameCtr* game = nullptr;
  BikeListCtr* list = nullptr;
  PaintCtr* painter = nullptr;
  engine::GameObject* notice = nullptr;
  engine::Camera* cam = nullptr;
  engine::GameObject* canvas0 = nullptr;

  // Stored values go in before boot() so that the game starts from them. `owned` has one character
  // per bike, '1' for owned, so its length should match the seven bikes built below.
  void makeGarage(int nowLv, int money, const char* owned, int playerBikeID) {
    Prefs::setInt("nowLv", nowLv);
    Prefs::setInt("money", money);
    Prefs::setString("bikeInfo", owned);
    Prefs::setInt("playerBikeID", playerBikeID);
    game = boot();
    frame();
    // Names layer 8, the one the canvases below are put on.
    engine::layers::setName(8, "paintCanvas");
    // Lives until the method returns, so it spans the creation and the wiring of everything below.
    engine::Runtime::ActivationBatch batch;
    engine::GameObject* camObject = engine::GameObject::create("cam");
    camObject->setTag(engine::Camera::kMainTag);
    camObject->transform()->setPosition({0, 0.7f, -5});
    cam = camObject->add<engine::Camera>();
    engine::GameObject* row = engine::GameObject::create("BikeList");
    auto quad = std::make_shared<engine::Mesh>("quad");
    quad->setVertices({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    // The second UV set covers 0 to 1 across the panel, so a hit at its centre maps to texel 256
    // of a 512 texture.
    quad->setUv2({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    quad->setIndices({0, 2, 1, 0, 3, 2, 0, 1, 2, 0, 2, 3}, engine::MeshTopology::Triangles);  // both sides
    // Each bike is a chain of holder, bike and paint canvas under the row; the canvas carries the
    // collider that strokes hit.
    for (int i = 0; i < 7; ++i) {
      engine::GameObject* holder = engine::GameObject::create("holder", row->transform());
      holder->add<BikeContainer>();
      engine::GameObject* bike = engine::GameObject::create("bike", holder->transform());
      bike->add<BikeCtr>();
      engine::GameObject* canvas = engine::GameObject::create("paintCanvas", bike->transform());
      canvas->setLayer(8);
      canvas->add<engine::physics::MeshCollider>()->setSharedMesh(quad);
      if (i == 0) canvas0 = canvas;
    }
    list = row->add<BikeListCtr>();
    painter = engine::GameObject::create("painter")->add<PaintCtr>();
    // List and painter refer to each other, so both links are set by hand here.
    painter->_bikeListCtr = list;
    list->_paintCtr = painter;
    notice = engine::GameObject::create("saveNotice");
    painter->saveNoticeT = engine::GameObject::create("saveNoticeT", notice->transform())->add<engine::ui::Label>();
    notice->setActive(false);
    // The brush's size and full opacity matter: the stroke test expects one press to leave a solid
    // 64 x 64 block.
    auto brush = std::make_shared<engine::Texture>(64, 64);
    brush->fill({1, 1, 1, 1});
    painter->_brush = brush;
    // The state panels follow bikeState: 0 is owned, 1 can be bought at this level, 2 is locked.
    for (auto* ref : {&list->selectMainUI, &list->paintMainUI, &list->state_0_UI, &list->state_1_UI, &list->state_2_UI})
      *ref = engine::GameObject::create("panel");
    auto* button = engine::GameObject::create("buyBtn");
    button->add<engine::ui::Image>();
    list->buyBtn = button->add<engine::ui::Button>();
  }
  // The row moves rather than the camera, so bike i is centred when this is -2 * i.
  float listX() const { return list->transform()->localPosition().x; }
  // Presses at fromX and moves in twelve equal steps with a frame after each, so the list sees a
  // steady drag and not one jump. After the release it runs half a second, so callers read the row
  // once it has snapped.
  void drag(float fromX, float toX) {
    using K = engine::input::Event::Kind;
    engine::input::queue({K::PointerDown, 0, {fromX, 300}});
    frame();
    for (int i = 1; i <= 12; ++i) {
      engine::input::queue({K::PointerMove, 0, {fromX + (toX - fromX) * static_cast<float>(i) / 12, 300}});
      frame();
    }
    run(0.2);  // the finger rests a moment before it lifts
    engine::input::queue({K::PointerUp, 0, {toX, 300}});
    run(0.5);
  }
};

TEST_F(GarageTest, OpensOnTheRiddenBikeAndShowsEachState) {
  makeGarage(3, 1000, "1001000", 3);
  frame();
  EXPECT_FLOAT_EQ(listX(), -6);
  EXPECT_EQ(list->nowBike, 3);
  // The chosen bike is turned to 316 degrees, while bike 5, not chosen, stays at 270.
  EXPECT_NEAR(list->bikeCList[3]->transform()->localEulerAngles().y, 316, 0.01f);
  EXPECT_NEAR(list->bikeCList[5]->transform()->localEulerAngles().y, 270, 0.01f);
  // Bike 3 is marked owned but needs level 9: locked whatever the string says.
  EXPECT_EQ(list->bikeState, (std::vector<int>{0, 1, 2, 2, 2, 2, 2}));
  EXPECT_TRUE(list->state_2_UI->activeSelf());
  EXPECT_FALSE(list->state_0_UI->activeSelf());
  // The material's unlock value follows the state: 1 for owned, 0.2 for buyable and 0 for locked.
  EXPECT_FLOAT_EQ(list->bikeCList[0]->mat->getFloat(engine::Material::kUnlock), 1.0f);
  EXPECT_FLOAT_EQ(list->bikeCList[1]->mat->getFloat(engine::Material::kUnlock), 0.2f);
  EXPECT_FLOAT_EQ(list->bikeCList[3]->mat->getFloat(engine::Material::kUnlock), 0.0f);
}

TEST_F(GarageTest, AStoredBikeOutsideTheRowShowsBikeZeroAndKeepsTheValue) {
  makeGarage(1, 200, "1000000", 9);
  frame();
  EXPECT_FLOAT_EQ(listX(), 0);
  EXPECT_EQ(list->nowBike, 0);
  // Falling back to bike 0 is display only; the stored 9 is replaced only when the player
  // confirms.
  EXPECT_EQ(Prefs::getInt("playerBikeID"), 9);
  list->OnConfirmBtn();
  EXPECT_EQ(Prefs::getInt("playerBikeID"), 0);
}

TEST_F(GarageTest, DraggingBrowsesSnapsAndStopsAtTheEnds) {
  makeGarage(20, 0, "1000000", 0);
  frame();
  float w = static_cast<float>(engine::Screen::width());
  // The pull has to end between -1 and -3 for the row to snap to bike 1, as those two ends round
  // to bikes 0 and 2.
  drag(w / 2, w / 2 - w / 15);  // one bike to the left
  EXPECT_EQ(list->nowBike, 1);
  EXPECT_NEAR(listX(), -2, 1e-3f);
  drag(w / 2, w / 2 + w);  // far right: pulled to the limit, then snaps back to bike 0
  EXPECT_EQ(list->nowBike, 0);
  EXPECT_NEAR(listX(), 0, 1e-3f);
  // The row stops at -12.68, which is 6.34 bikes along, and so settles on bike 6 at -12.
  drag(w * 0.9f, 0);  // far left: stops at the last bike
  EXPECT_EQ(list->nowBike, 6);
  EXPECT_NEAR(listX(), -12, 1e-3f);
  EXPECT_FALSE(list->rightArrow ? list->rightArrow->activeSelf() : false);
  list->OnLeftBtn();
  run(0.3);
  EXPECT_EQ(list->nowBike, 5);
}

TEST_F(GarageTest, BuyingWithExactMoneyAndOneShort) {
  // Bike 1 costs 600, so these amounts lie on either side of the limit.
  for (int money : {599, 600}) {
    makeGarage(3, money, "1000000", 0);
    frame();
    // Places the row on bike 1 directly; the next frame lets the list work out nowBike from the
    // position.
    list->transform()->setLocalPosition({-2, 0, 0});
    frame();
    ASSERT_EQ(list->nowBike, 1);
    EXPECT_TRUE(list->state_1_UI->activeSelf());
    EXPECT_EQ(list->buyBtn->interactable(), money >= 600);
    // Calling the handler skips the button's interactable flag, so with 599 the handler itself has
    // to refuse.
    list->OnBuyBtn();
    list->OnBuyBtn();  // a second press in the same frame pays nothing more
    if (money < 600) {
      EXPECT_EQ(game->money, 599);
      EXPECT_EQ(game->bikeInfoStr, "1000000");
    } else {
      EXPECT_EQ(game->money, 0);
      EXPECT_EQ(game->bikeInfoStr, "1100000");
      EXPECT_EQ(game->playerBikeID, 1);  // the bought bike is ridden without a confirm
      EXPECT_EQ(list->bikeState[1], 0);
      EXPECT_TRUE(list->state_0_UI->activeSelf());
    }
    // The next amount needs a newly started game, not the one that has just bought a bike.
    relaunch();
  }
}

TEST_F(GarageTest, StrokesLandAtTheTexelsUnderTheHitAndSavingWritesThePainting) {
  makeGarage(1, 0, "1000000", 0);
  frame();
  list->OnPaintBtn();
  run(0.6);
  ASSERT_TRUE(painter->canPaint);
  engine::Texture& t2d = *list->bikeCList[0]->t2d;
  Vec3 centre = canvas0->transform()->position();
  // Projected only after the wait above, because the holder turns when painting opens and the
  // canvas moves with it.
  Vec3 screen = cam->worldToScreenPoint(centre);
  // Before a colour is chosen nothing paints.
  engine::input::queue({engine::input::Event::Kind::PointerDown, 0, {screen.x, screen.y}});
  frame();
  EXPECT_FALSE(painter->isDrawing);
  EXPECT_EQ(t2d.getPixel(256, 256).a, 0);
  engine::input::queue({engine::input::Event::Kind::PointerUp, 0, {screen.x, screen.y}});
  frame();

  painter->SetColor({1, 0, 0, 1});
  engine::input::queue({engine::input::Event::Kind::PointerDown, 0, {screen.x, screen.y}});
  frame();
  EXPECT_TRUE(painter->isDrawing);
  engine::input::queue({engine::input::Event::Kind::PointerUp, 0, {screen.x, screen.y}});
  frame();
  // The hit is the panel's centre (uv2 0.5, 0.5 up to projection rounding): one 64 x 64 block
  // round texel 256, in the brush colour, and nothing else.
  int paintedInRow = 0, paintedInColumn = 0, paintedAll = 0;
  for (int i = 0; i < 512; ++i) {
    paintedInRow += t2d.getPixel(i, 256).a > 0.99f;
    paintedInColumn += t2d.getPixel(256, i).a > 0.99f;
  }
  // Counts even faint texels, so a total of exactly 64 * 64 also rules out soft edges and stray
  // marks elsewhere.
  for (auto p : t2d.pixels32()) paintedAll += p.a > 0;
  EXPECT_EQ(paintedInRow, 64);
  EXPECT_EQ(paintedInColumn, 64);
  EXPECT_EQ(paintedAll, 64 * 64);
  EXPECT_EQ(t2d.getPixel(256, 256), (engine::Color{1, 0, 0, 1}));
  // A block centred on 256 covers about 224 to 287; both probes lie 4 texels outside, which leaves
  // room for rounding.
  for (int edge : {220, 291}) EXPECT_EQ(t2d.getPixel(edge, 256).a, 0) << edge;
  ASSERT_TRUE(painter->OnSaveBtn());
  EXPECT_TRUE(notice->activeInHierarchy());
  EXPECT_EQ(painter->saveNoticeT->text(), PaintCtr::kSavedText);
  run(PaintCtr::kNoticeSeconds + 0.1);  // the line goes away by itself
  EXPECT_FALSE(notice->activeInHierarchy());
  EXPECT_FALSE(list->ifPaint);
  EXPECT_EQ(painter->fName, "userBike0.png");
  auto stored = Pelmar::Texture2DSaver::Get("userBike0");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->getPixel(256, 256), (engine::Color{1, 0, 0, 1}));
  // Untouched texels must come back transparent, so the file holds only the stroke and no
  // background.
  EXPECT_EQ(stored->getPixel(10, 10).a, 0);
}

TEST_F(GarageTest, AFailedSaveKeepsTheOldPaintingAndStaysInPaintingMode) {
  makeGarage(1, 0, "1000000", 0);
  frame();
  engine::Texture old(512, 512);
  old.fill({0, 0, 1, 1});
  ASSERT_TRUE(Pelmar::Texture2DSaver::Save(old, "userBike0"));
  list->OnPaintBtn();
  frame();
  // Green stands in for new strokes, to be told apart from the blue painting already on disk.
  list->bikeCList[0]->t2d->fill({0, 1, 0, 1});
  // Make the folder unusable: swap it for a plain file while the painting is open.
  fs::path folder = Pelmar::Texture2DSaver::Folder();
  // The folder is moved aside, not deleted, so the blue file can be put back and checked after the
  // failed save.
  fs::rename(folder, dir_ / "kept");
  std::ofstream(dir_ / "Texture2dSaved") << "x";
  EXPECT_FALSE(painter->OnSaveBtn());
  EXPECT_TRUE(notice->activeInHierarchy());
  EXPECT_EQ(painter->saveNoticeT->text(), PaintCtr::kSaveFailedText);
  EXPECT_TRUE(list->ifPaint);
  // Staying in painting mode keeps the unsaved work open, so the player can try again.
  EXPECT_TRUE(painter->canPaint);
  fs::remove(dir_ / "Texture2dSaved");
  fs::rename(dir_ / "kept", folder);
  EXPECT_EQ(Pelmar::Texture2DSaver::Get("userBike0")->getPixel(3, 3), (engine::Color{0, 0, 1, 1}));
  painter->OnCancelBtn();
  EXPECT_FALSE(list->ifPaint);
  // Cancel leaves the file; the holder keeps what was painted until the garage reloads it.
  list->bikeCList[0]->LoadTex();
  EXPECT_EQ(list->bikeCList[0]->t2d->getPixel(3, 3), (engine::Color{0, 0, 1, 1}));
}

}  // namespace
