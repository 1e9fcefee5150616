/*
 * Checks the path from colour codes to a rider's own palette texture and material. A ColorSet
 * holds the choices, the component gets it before Init, and SetCodeColor or SetRandomColor then
 * picks an entry for the slots. The stamina tint travels apart from this, as a float on the
 * material, so it can change without a new palette upload.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/core.h"
#include "engine/render/render.h"
#include "game/content/models.h"
#include "game/models/character_color_ctr.h"
#include "game/models/character_ctr.h"

TEST(RiderColouring, SkinTintFollowsStamina) {
  // The tint falls from 0 at a third of full stamina to -1 at a sixth, and is held at those ends
  // outside the band. A ratio of 0.25 lies half way: (0.25 - 1/3) / (1/6) = -0.5.
  const std::pair<float, float> cases[] = {{1, 0}, {0.5f, 0}, {1.0f / 3, 0}, {0.25f, -0.5f}, {1.0f / 6, -1}, {0, -1}};
  for (auto [ratio, tint] : cases) EXPECT_NEAR(CharacterColorCtr::SkinTintFor(ratio), tint, 1e-5) << ratio;
}

TEST(RiderColouring, PaletteLayoutAndCodeWrap) {
  engine::Runtime rt;
  auto set = std::make_shared<ColorSet>();
  const engine::Color c[] = {engine::Color::fromHex(0x111111), engine::Color::fromHex(0x222222),
                             engine::Color::fromHex(0x333333), engine::Color::fromHex(0x444444)};
  for (int slot = 0; slot < 7; ++slot) set->list(slot).assign(std::begin(c), std::end(c));
  auto* colors = engine::GameObject::create("Rider")->add<CharacterColorCtr>();
  colors->colorSet = set;
  colors->Init();
  // With four colours in a slot, codes wrap modulo 4 into 0 to 3: 9 gives 1, 4 gives 0 and -1
  // gives 3, not a negative index.
  colors->colorCode = {9, 0, 1, 2, 3, -1, 4};
  colors->SetCodeColor();
  EXPECT_EQ(colors->skinColor, c[1]) << "code 9 on four colours picks entry 1";
  EXPECT_EQ(colors->colorD_detail, c[3]) << "a negative code wraps too";
  EXPECT_EQ(colors->hairColor, c[0]);
  EXPECT_EQ(colors->paletteCell(0, 0), engine::Color::white());
  EXPECT_EQ(colors->paletteCell(7, 0), engine::Color::black());
  EXPECT_EQ(colors->paletteCell(2, 0), c[1]);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(colors->paletteCell(x, 1), c[1]);
  ASSERT_TRUE(colors->texture());
  EXPECT_EQ(colors->texture()->width(), 8);
  EXPECT_EQ(colors->texture()->height(), 2);
  // Compared in 8-bit channels, so float differences too small for a texel do not count.
  EXPECT_EQ(engine::toColor32(colors->texture()->getPixel(2, 0)), engine::toColor32(c[1]));
  EXPECT_EQ(engine::toColor32(colors->texture()->getPixel(7, 0)), engine::toColor32(engine::Color::black()));
  const int uploads = colors->paletteUploads();
  colors->SetSkinColor(0.25f);
  EXPECT_FLOAT_EQ(colors->skinTint(), -0.5f);
  EXPECT_EQ(colors->paletteUploads(), uploads) << "the tint never rewrites the palette";
}

TEST(RiderColouring, EmptySlotStopsWithAnErrorAndKeepsThePalette) {
  engine::Runtime rt;
  // A copy, so that clearing a list leaves the shared colour set intact for other tests.
  auto set = std::make_shared<ColorSet>(*models::colorSet());
  set->colorB_DownS.clear();
  auto* colors = engine::GameObject::create("Rider")->add<CharacterColorCtr>();
  colors->colorSet = set;
  colors->Init();
  EXPECT_THROW(colors->SetRandomColor(), std::out_of_range);
  EXPECT_EQ(colors->paletteUploads(), 0);
  EXPECT_EQ(colors->skinColor, set->skinColorS[size_t(colors->colorCode[0])]) << "earlier slots keep their new colours";
}

TEST(RiderColouring, RidersFromOneModelStaySeparate) {
  engine::Runtime rt;
  CharacterCtr* model = models::buildRider(0, nullptr);
  auto* a = engine::instantiate(model->gameObject())->component<CharacterColorCtr>();
  auto* b = engine::instantiate(model->gameObject())->component<CharacterColorCtr>();
  a->Init();
  b->Init();
  ASSERT_TRUE(a->_mat);
  EXPECT_NE(a->_mat, b->_mat) << "each rider draws with a material of its own";
  EXPECT_EQ(a->_faceRenderer->sharedMaterial(), a->_mat) << "face and body share one palette";
  EXPECT_EQ(&a->colorSet->skinColorS, &b->colorSet->skinColorS) << "both read the same lists";
  a->colorCode = {0, 0, 0, 0, 0, 0, 0};
  b->colorCode = {1, 1, 1, 1, 1, 1, 1};
  a->SetCodeColor();
  b->SetCodeColor();
  // Zero stamina gives the full tint of -1; b gets no such call, so its material must still read
  // 0.
  a->SetSkinColor(0);
  EXPECT_NE(a->paletteCell(2, 0), b->paletteCell(2, 0));
  EXPECT_FLOAT_EQ(a->_mat->getFloat("_SkinColor"), -1);
  EXPECT_FLOAT_EQ(b->_mat->getFloat("_SkinColor", 0), 0);
  EXPECT_EQ(a->_mat->mainTexture(), a->texture());
}
