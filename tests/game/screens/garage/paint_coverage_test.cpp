#include <gtest/gtest.h>

#include <algorithm>

#include "../../shell/shell_fixture.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render.h"
#include "engine/render/texture.h"
#include "game/content/models.h"
#include "game/models/bike_ctr.h"
#include "game/models/texture2d_saver.h"
#include "game/screens/boot/boot_scene.h"
#include "game/screens/garage/bike_shop.h"
#include "game/screens/room/room_main_ctr.h"
#include "mesh_parts.h"

namespace {

constexpr int kTex = models::PaintAtlas::kTexture;

// One long part (a tube, a fork blade, a stay) of a bike's frame mesh: its ends in the mesh's
// space and its patch in the paint texture, in texels.
struct Tube {
  engine::Vec3 a{0}, b{0};
  engine::Vec2 lo{1e9f}, hi{-1e9f};
  bool alongU = true;  // the patch's long side runs along u
};

// The frame mesh's long parts: the shapes joined through shared vertices whose patch is long,
// their ends found where the patch's long coordinate is least and greatest.
std::vector<Tube> tubesOf(const engine::Mesh& mesh) {
  const std::vector<uint32_t> shape = gametest::shapeOfEachVertex(mesh);
  std::vector<std::vector<uint32_t>> groups(mesh.vertexCount());
  for (uint32_t v = 0; v < mesh.vertexCount(); ++v) groups[shape[v]].push_back(v);
  std::vector<Tube> tubes;
  for (const auto& vertices : groups) {
    if (vertices.empty()) continue;
    Tube tube;
    for (uint32_t v : vertices) {
      tube.lo = glm::min(tube.lo, mesh.uv2()[v] * float(kTex));
      tube.hi = glm::max(tube.hi, mesh.uv2()[v] * float(kTex));
    }
    const engine::Vec2 size = tube.hi - tube.lo;
    if (std::max(size.x, size.y) < models::PaintAtlas::kLong - 1) continue;  // a fitting
    tube.alongU = size.x >= size.y;
    const int axis = tube.alongU ? 0 : 1;
    engine::Vec3 a{0}, b{0};
    int na = 0, nb = 0;
    for (uint32_t v : vertices) {
      const float along = mesh.uv2()[v][axis] * float(kTex);
      if (along < tube.lo[axis] + 0.5f) a += mesh.vertices()[v], ++na;
      if (along > tube.hi[axis] - 0.5f) b += mesh.vertices()[v], ++nb;
    }
    tube.a = a / float(std::max(na, 1));
    tube.b = b / float(std::max(nb, 1));
    tubes.push_back(tube);
  }
  return tubes;
}

bool inPatch(const Tube& tube, engine::Vec2 uv) {
  const engine::Vec2 texel = uv * float(kTex);
  return texel.x >= tube.lo.x - 2 && texel.y >= tube.lo.y - 2 && texel.x <= tube.hi.x + 2 && texel.y <= tube.hi.y + 2;
}

// Where the part is seen along its length (the far stay, the chainring or a tyre may hide a
// stretch of it): the paint texture's alpha (0..255) at each seen point, 64 points end to end.
std::vector<int> alphaAlongSeenLength(const engine::Camera& cam, const engine::Texture& texture, engine::Vec3 a,
                                      engine::Vec3 b, const Tube& tube) {
  const auto pixels = texture.pixels32();
  std::vector<int> seen;
  for (int k = 0; k < 64; ++k) {
    const engine::Vec3 at = a + (b - a) * (0.04f + 0.92f * float(k) / 63);
    const engine::Vec2 screen = engine::Vec2(cam.worldToScreenPoint(at));
    auto hit = engine::physics::raycast(cam.screenPointToRay(screen), 1000, engine::layers::mask({"paintCanvas"}));
    if (!hit || !inPatch(tube, hit->textureCoord2)) continue;
    const int x = std::clamp(int(hit->textureCoord2.x * kTex), 0, kTex - 1);
    const int y = std::clamp(int(hit->textureCoord2.y * kTex), 0, kTex - 1);
    seen.push_back(pixels[size_t(y * kTex + x)].a);
  }
  return seen;
}

}  // namespace

using PaintCoverage = ShellTest;

// In the garage as the player sees it, a straight drag along each tube, fork blade and stay in
// view paints nearly all of its length, on every bike.
TEST_F(PaintCoverage, ADragAlongEachVisibleTubePaintsItsLength) {
  using Kind = engine::input::Event::Kind;
  engine::Prefs::setInt("nowLv", 30);
  engine::Prefs::setInt("money", 100000);
  engine::Prefs::setString("bikeInfo", "1111111");
  registerGameScenes();
  rt_->loadSceneImmediate(0);
  run(0.5);
  GameCtr::_self->GoBikeScene();
  run(1.0);
  BikeListCtr* list = engine::findFirstOf<BikeListCtr>();
  ASSERT_TRUE(list);
  PaintCtr* painter = list->_paintCtr.get();
  ASSERT_TRUE(painter);
  engine::Camera* cam = engine::Camera::main();
  ASSERT_TRUE(cam);
  for (int id = 0; id < models::kBikeCount; ++id) {
    SCOPED_TRACE("bike " + std::to_string(id));
    list->nowBike = id;
    list->OnPaintBtn();
    run(1.0);                                      // the holder turns side on
    painter->SetColor(engine::Color(1, 1, 1, 1));  // white shows on every frame colour
    BikeContainer* holder = list->bikeCList[size_t(id)].get();
    ASSERT_TRUE(holder);
    BikeCtr* bike = holder->gameObject()->componentInChildren<BikeCtr>();
    ASSERT_TRUE(bike);
    engine::Transform* mainPart = bike->bikeMain.get();
    ASSERT_TRUE(mainPart);
    auto* filter = mainPart->gameObject()->component<engine::MeshFilter>();
    ASSERT_TRUE(filter && filter->sharedMesh());
    int checked = 0;
    for (const Tube& tube : tubesOf(*filter->sharedMesh())) {
      const engine::Mat4 toWorld = mainPart->localToWorldMatrix();
      const engine::Vec3 a = engine::Vec3(toWorld * engine::Vec4(tube.a, 1));
      const engine::Vec3 b = engine::Vec3(toWorld * engine::Vec4(tube.b, 1));
      // A part hidden behind its twin (the far stay or fork blade) is not the player's to paint.
      if (alphaAlongSeenLength(*cam, *holder->t2d, a, b, tube).size() < 16) continue;
      ++checked;
      painter->OnClearBtn();
      const engine::Vec2 from = engine::Vec2(cam->worldToScreenPoint(a + (b - a) * 0.04f));
      const engine::Vec2 to = engine::Vec2(cam->worldToScreenPoint(b + (a - b) * 0.04f));
      engine::input::queue({Kind::PointerDown, 0, from});
      frame();
      constexpr int kSteps = 3;  // a quick stroke: a third of the part a frame
      for (int i = 1; i <= kSteps; ++i) {
        engine::input::queue({Kind::PointerMove, 0, from + (to - from) * (float(i) / kSteps)});
        frame();
      }
      engine::input::queue({Kind::PointerUp, 0, to});
      frame();
      const std::vector<int> alpha = alphaAlongSeenLength(*cam, *holder->t2d, a, b, tube);
      const auto painted = std::count_if(alpha.begin(), alpha.end(), [](int v) { return v > 64; });
      EXPECT_GE(float(painted), 0.8f * float(alpha.size()))
          << painted << " of " << alpha.size() << " seen points painted; patch at " << tube.lo.x << "," << tube.lo.y;
    }
    EXPECT_GE(checked, 5) << "tubes in view";
    list->BackToSelect();
    run(0.6);
  }
}

// The room shows the ridden bike with its painting, as the race does.
TEST_F(PaintCoverage, TheRoomShowsThePaintedBike) {
  engine::Texture painting(kTex, kTex, engine::TextureFormat::RGBA8);
  painting.fill({1, 1, 1, 0});
  painting.setPixel(100, 100, engine::Color(0, 0, 1, 1));
  ASSERT_TRUE(Pelmar::Texture2DSaver::Save(painting, paintImageName(0)));
  registerGameScenes();
  rt_->loadSceneImmediate(0);
  run(0.5);
  RoomPlayerCtr* player = engine::findFirstOf<RoomPlayerCtr>();
  ASSERT_TRUE(player && player->_bike);
  auto* renderer = player->_bike->bikeMain->gameObject()->component<engine::MeshRenderer>();
  ASSERT_TRUE(renderer && renderer->material());
  auto shown = renderer->material()->getTexture(engine::Material::kMainTex);
  ASSERT_TRUE(shown);
  ASSERT_EQ(shown->width(), kTex);
  EXPECT_FLOAT_EQ(shown->getPixel(100, 100).a, 1);
  EXPECT_FLOAT_EQ(shown->getPixel(101, 100).a, 0);
}
