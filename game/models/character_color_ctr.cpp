/*
 * Picks one colour per body slot from a colour set and paints the choices into a small palette
 * texture shared by the character's renderers. Init prepares the material and texture, so it comes
 * before colours can show. Random picks only fill the codes; SetCodeColor resolves them to colours
 * and ApplyColor uploads the result. The stamina tint takes a separate path, straight to a
 * material value.
 */
#include "game/models/character_color_ctr.h"

#include <algorithm>
#include <stdexcept>

// The slot order here must match both colour tables below, or a colour saved through Add would
// land in another part's list.
ColorList& ColorSet::list(int slot) {
  switch (slot) {
    case 0:
      return skinColorS;
    case 1:
      return lipColorS;
    case 2:
      return colorA_UpS;
    case 3:
      return colorB_DownS;
    case 4:
      return colorC_ShoeS;
    case 5:
      return colorD_detailS;
    case 6:
      return hairColorS;
    default:
      throw std::out_of_range("ColorSet slot out of range");
  }
}

const engine::Color& ColorSet::current(int slot) const {
  const engine::Color* slots[] = {&skinColor,   &lipColor,      &colorA_Up, &colorB_Down,
                                  &colorC_Shoe, &colorD_detail, &hairColor};
  if (slot < 0 || slot >= 7) throw std::out_of_range("ColorSet slot out of range");
  return *slots[slot];
}

void ColorSet::Add(int slot) {
  // An unknown slot is ignored here, whereas list and current throw for it.
  if (slot < 0 || slot >= 7) return;
  list(slot).push_back(current(slot));
}

// Returns a reference so SetCodeColor can assign through it. The slot must be 0 to 6.
engine::Color& CharacterColorCtr::currentColor(int slot) {
  engine::Color* slots[] = {&skinColor, &lipColor, &colorA_Up, &colorB_Down, &colorC_Shoe, &colorD_detail, &hairColor};
  return *slots[slot];
}

void CharacterColorCtr::Init() {
  // Face and limbs take over the body's material, so one texture or tint change reaches them all.
  // Without a body renderer they keep their own.
  if (engine::MeshRenderer* body = _bodyRenderer.get()) _mat = body->material();
  if (_mat) {
    if (engine::MeshRenderer* face = _faceRenderer.get()) face->setSharedMaterial(_mat);
    for (const auto& limb : _limbRenderers)
      if (limb) limb->setSharedMaterial(_mat);
  }
  _texture = std::make_shared<engine::Texture>(kPaletteWidth, kPaletteHeight, engine::TextureFormat::RGB8);
  // Point filtering keeps neighbouring palette cells from blending into each other.
  _texture->setFilterMode(engine::FilterMode::Point);
  _texture->setWrapMode(engine::WrapMode::Clamp);
  inited_ = true;
}

void CharacterColorCtr::SetRandomColor() {
  for (int slot = 0; slot < kSlots; ++slot) {
    // With no set or an empty list there is nothing to pick, and SetCodeColor then throws.
    const int count = colorSet ? int(colorSet->list(slot).size()) : 0;
    colorCode[size_t(slot)] = engine::Random::range(0, count);
  }
  SetCodeColor();
}

void CharacterColorCtr::SetCodeColor() {
  if (!colorSet) throw std::out_of_range("CharacterColorCtr has no ColorSet");
  for (int slot = 0; slot < kSlots; ++slot) {
    const ColorList& colors = colorSet->list(slot);
    if (colors.empty()) throw std::out_of_range("ColorSet slot has no colours");
    // Negative codes wrap too, so a hand-set code can never index outside the list.
    const int n = int(colors.size());
    // With four colours, code 5 gives 1, and code -1 gives -1, then 3 after adding 4.
    const int index = ((colorCode[size_t(slot)] % n) + n) % n;
    currentColor(slot) = colors[size_t(index)];
  }
  // Reached only when every slot resolved. If one throws, earlier slots already hold their new
  // colours but the texture still shows the old ones.
  ApplyColor();
}

void CharacterColorCtr::ApplyColor() {
  // Offsetting by the width addresses the second row, which is all skin; the first row holds the
  // separate parts.
  for (int x = 0; x < kPaletteWidth; ++x) palette_[size_t(kPaletteWidth + x)] = skinColor;
  palette_[0] = engine::Color::white();
  palette_[1] = lipColor;
  palette_[2] = colorA_Up;
  palette_[3] = colorB_Down;
  palette_[4] = colorC_Shoe;
  palette_[5] = colorD_detail;
  palette_[6] = hairColor;
  palette_[7] = engine::Color::black();
  ++uploads_;
  // Before Init there is no texture, but the palette has been filled and the upload counted all
  // the same.
  if (!_texture) return;
  // Row 0 of the palette is the texture's first row.
  for (int y = 0; y < kPaletteHeight; ++y)
    for (int x = 0; x < kPaletteWidth; ++x) _texture->setPixel(x, y, palette_[size_t(y * kPaletteWidth + x)]);
  _texture->apply();
  if (_mat) _mat->setMainTexture(_texture);
}

// The tint is -1 up to a ratio of one sixth and 0 from one third; 0.25 gives -0.5.
float CharacterColorCtr::SkinTintFor(float staminaRatio) { return std::clamp(6 * staminaRatio - 1, 0.0f, 1.0f) - 1; }

void CharacterColorCtr::SetSkinColor(float _sta) {
  skinTint_ = SkinTintFor(_sta);
  if (_mat) _mat->setFloat(engine::Material::kSkinColor, skinTint_);
}
