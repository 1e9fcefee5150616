#pragma once
// Materials (a shader by name plus named properties) and the MeshRenderer that draws a mesh
// with them.
//
// Shaders: "lit" (one directional light, soft diffuse and ambient, vertex colours, _MainTex x
// _Color), "rider" (point-sampled palette _MainTex tinted by _SkinColor: 0 rested, -1 flushed
// red), "bike" (the base look, vertex colours x _Color x _BaseTex through uv set 0, under the
// paint texture _MainTex read through uv set 1, premultiplied (base x (1 - a) + rgb); _Unlock: 1 full
// colour, 0.2 faded, 0 dark silhouette, missing = 1), "unlit" (_MainTex x _Color),
// "particle" (vertex colour x _MainTex), "ui" and "text" (alpha coverage). An unknown shader
// name draws as "unlit".
//
// Property ids are engine::nameHash of the name (Material::propertyId), so an id computed
// anywhere matches. Materials are shared by std::shared_ptr<Material>.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/hash.h"
#include "engine/core/object.h"
#include "engine/math/math.h"
#include "engine/render/fwd.h"
#include "engine/render/texture.h"
#include "engine/serialize/stored.h"

namespace engine {

enum class BlendMode {
  Opaque,    // no blending, depth write on
  Alpha,     // src * a + dst * (1 - a), depth write off, drawn after opaque geometry
  Additive,  // src * a + dst, depth write off, drawn after opaque geometry
};

enum class CullMode { Back, Front, Off };

class Material {
 public:
  explicit Material(std::string shaderName = "lit");

  static constexpr uint32_t propertyId(std::string_view name) { return nameHash(name); }

  std::string name;
  const std::string& shader() const { return shader_; }
  void setShader(std::string shaderName) { shader_ = std::move(shaderName); }

  BlendMode blend = BlendMode::Opaque;
  CullMode cull = CullMode::Back;
  /// Draw order within a camera: lower first. Opaque defaults to 2000, blended to 3000.
  int renderQueue() const;
  void setRenderQueue(int queue) { renderQueue_ = queue; }

  // --- properties (a missing one reads the default given) ------------------------------------
  void setFloat(uint32_t id, float value) { floats_[id] = value; }
  void setFloat(std::string_view name, float value) { setFloat(propertyId(name), value); }
  float getFloat(uint32_t id, float fallback = 0) const;
  float getFloat(std::string_view name, float fallback = 0) const { return getFloat(propertyId(name), fallback); }

  void setColor(uint32_t id, Color value) { colors_[id] = value; }
  void setColor(std::string_view name, Color value) { setColor(propertyId(name), value); }
  Color getColor(uint32_t id, Color fallback = Color::white()) const;
  Color getColor(std::string_view name, Color fallback = Color::white()) const {
    return getColor(propertyId(name), fallback);
  }

  void setVector(uint32_t id, Vec4 value) { vectors_[id] = value; }
  void setVector(std::string_view name, Vec4 value) { setVector(propertyId(name), value); }
  Vec4 getVector(uint32_t id, Vec4 fallback = Vec4(0)) const;
  Vec4 getVector(std::string_view name, Vec4 fallback = Vec4(0)) const { return getVector(propertyId(name), fallback); }

  /// nullptr clears the slot (the shader then samples plain white).
  void setTexture(uint32_t id, std::shared_ptr<Texture> texture);
  void setTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    setTexture(propertyId(name), std::move(texture));
  }
  std::shared_ptr<Texture> getTexture(uint32_t id) const;
  std::shared_ptr<Texture> getTexture(std::string_view name) const { return getTexture(propertyId(name)); }

  bool hasFloat(std::string_view name) const { return floats_.count(propertyId(name)) != 0; }
  bool hasColor(std::string_view name) const { return colors_.count(propertyId(name)) != 0; }
  bool hasTexture(std::string_view name) const { return textures_.count(propertyId(name)) != 0; }

  // Common properties.
  Color color() const { return getColor(kColor); }
  void setColor(Color value) { setColor(kColor, value); }
  std::shared_ptr<Texture> mainTexture() const { return getTexture(kMainTex); }
  void setMainTexture(std::shared_ptr<Texture> texture) { setTexture(kMainTex, std::move(texture)); }

  static constexpr uint32_t kColor = nameHash("_Color");
  static constexpr uint32_t kMainTex = nameHash("_MainTex");
  static constexpr uint32_t kBaseTex = nameHash("_BaseTex");
  static constexpr uint32_t kSkinColor = nameHash("_SkinColor");
  static constexpr uint32_t kUnlock = nameHash("_Unlock");
  static constexpr uint32_t kDistance = nameHash("_Distance");

  const std::unordered_map<uint32_t, float>& floats() const { return floats_; }
  const std::unordered_map<uint32_t, Color>& colors() const { return colors_; }
  const std::unordered_map<uint32_t, std::shared_ptr<Texture>>& textures() const { return textures_; }

 private:
  std::string shader_;
  int renderQueue_ = -1;  // -1: by blend mode
  std::unordered_map<uint32_t, float> floats_;
  std::unordered_map<uint32_t, Color> colors_;
  std::unordered_map<uint32_t, Vec4> vectors_;
  std::unordered_map<uint32_t, std::shared_ptr<Texture>> textures_;
  // Textures are assets and are not stored; properties are stored by id.
  CRANKSET_STORED(name, shader_, blend, cull, renderQueue_, floats_, colors_, vectors_);
};

/// Draws the MeshFilter's mesh on the same object: sub-mesh i with material i (the last
/// material repeats when there are fewer materials than sub-meshes).
class MeshRenderer : public Component {
 public:
  /// The first material as shared with others.
  std::shared_ptr<Material> sharedMaterial() const { return shared_.empty() ? nullptr : shared_[0]; }
  void setSharedMaterial(std::shared_ptr<Material> material);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return shared_; }
  void setSharedMaterials(std::vector<std::shared_ptr<Material>> materials);

  /// This renderer's own first material: on first request a copy of the shared one (or a new
  /// "lit" material) replaces it, so property changes touch only this renderer.
  const std::shared_ptr<Material>& material();
  void setMaterial(std::shared_ptr<Material> material);
  /// Own copies of every material (made on first request, like material()).
  const std::vector<std::shared_ptr<Material>>& materials();

  bool castShadows = true;
  bool receiveShadows = true;

  /// World-space box of the mesh (empty box at the object when there is no mesh).
  Bounds bounds() const;
  /// The MeshFilter on this object, or nullptr (found once, then remembered while it lives).
  MeshFilter* meshFilter() const;

  MeshRenderer() = default;
  MeshRenderer(const MeshRenderer& other);  // shares the materials; own copies come on request

  /// After its fields were read: the materials read are this renderer's shared ones.
  void onAfterLoad();

 protected:
  void onEnable() override;
  void onDisable() override;

 private:
  std::vector<std::shared_ptr<Material>> shared_;
  std::vector<bool> owned_;
  mutable Ref<MeshFilter> filter_;  // not copied: a copy finds its own
  CRANKSET_STORED(shared_, castShadows, receiveShadows);
};

}  // namespace engine
