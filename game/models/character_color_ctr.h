#pragma once
// Rider colouring: one colour per body region drawn from a shared ColorSet, written into the
// rider's own 8 x 2 palette, and a skin tint that follows the rider's stamina.
#include <array>
#include <memory>
#include <vector>

#include "engine/core/core.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

using ColorList = std::vector<engine::Color>;

/// The shared palette asset: per slot (skin, lips, upper and lower clothing, shoes, details,
/// hair) a list of colours. One instance is shared by every rider through a shared_ptr.
class ColorSet {
 public:
  engine::Color skinColor, lipColor, colorA_Up, colorB_Down, colorC_Shoe, colorD_detail, hairColor;
  ColorList skinColorS, lipColorS, colorA_UpS, colorB_DownS, colorC_ShoeS, colorD_detailS, hairColorS;

  /// Authoring: appends the slot's current colour to its list (slot 0..6; others ignored).
  void Add(int slot);
  /// The slot's list (0..6); throws std::out_of_range for other slots.
  ColorList& list(int slot);
  const engine::Color& current(int slot) const;
};

class CharacterColorCtr : public engine::Component {
 public:
  static constexpr int kSlots = 7;
  static constexpr int kPaletteWidth = 8, kPaletteHeight = 2;

  engine::Ref<engine::MeshRenderer> _faceRenderer;
  engine::Ref<engine::MeshRenderer> _bodyRenderer;
  /// The model's other body-part renderers; Init gives them the body's material too.
  std::vector<engine::Ref<engine::MeshRenderer>> _limbRenderers;
  /// The shared colour asset (set by the content builder; shared, never copied).
  std::shared_ptr<ColorSet> colorSet;
  /// This rider's own material (body and face), taken at Init.
  std::shared_ptr<engine::Material> _mat;
  /// One palette index per slot; wrapped by the list length when applied.
  std::array<int, kSlots> colorCode{};
  engine::Color skinColor, lipColor, colorA_Up, colorB_Down, colorC_Shoe, colorD_detail, hairColor;

  /// Takes the shared lists and makes the palette; call once before anything else.
  void Init();
  /// Random index per slot (uniform over each list), then SetCodeColor.
  void SetRandomColor();
  /// Applies `colorCode`. A slot with an empty list stops the call with std::out_of_range:
  /// earlier slots keep their new colours and the palette keeps its previous content.
  void SetCodeColor();
  /// `_sta` = stamina / max stamina (0..1); sets the skin tint clamp(6 _sta - 1, 0, 1) - 1.
  void SetSkinColor(float _sta);

  /// The "_SkinColor" value last set, -1 (exhausted) .. 0 (rested).
  float skinTint() const { return skinTint_; }
  static float SkinTintFor(float staminaRatio);
  /// Palette cell (x 0..7, y 0..1) as last uploaded.
  engine::Color paletteCell(int x, int y) const { return palette_[size_t(y * kPaletteWidth + x)]; }
  /// The 8 x 2 palette texture (RGB, point filtered, clamped), made at Init.
  const std::shared_ptr<engine::Texture>& texture() const { return _texture; }
  bool inited() const { return inited_; }
  /// Palette uploads so far (the per-frame tint never rewrites the palette).
  int paletteUploads() const { return uploads_; }

 private:
  void ApplyColor();
  engine::Color& currentColor(int slot);
  std::shared_ptr<engine::Texture> _texture;
  std::array<engine::Color, kPaletteWidth * kPaletteHeight> palette_{};
  float skinTint_ = 0;
  bool inited_ = false;
  int uploads_ = 0;
};
