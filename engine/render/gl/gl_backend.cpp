// The GL backend: GL 3.3 core or GL ES 3.0 (WebGL 2 in a browser). Every camera draws into the
// backend's own RGBA8 frame buffer (or a render texture); endFrame copies the frame to the
// window, and screenshots read the frame buffer, so they are exact whatever the window has.
// Below full render scale or with multisampling, cameras that target the screen draw into a
// scene buffer of the scaled size instead, resolved and stretched into the frame before the UI.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/render/backend.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/shaders.h"

namespace engine::render::detail {
namespace {

using gl::ShaderKind;

// One interleaved vertex as it lies in a mesh's vertex buffer. The attribute pointers in gpuMesh
// take their offsets and stride from this struct, so a field added here needs its own attribute
// there and in the shaders.
struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  Color32 color;
  Vec2 uv0;
  Vec2 uv1;
};

// A linked program with its uniform locations. A location stays -1 when the shader lacks that
// uniform; GL ignores writes to -1, so the checks in drawMesh save work such as inverting a
// matrix, and baseTex also tells which shader takes two textures.
struct Program {
  GLuint id = 0;
  GLint model = -1, viewProj = -1, normalMatrix = -1, lightDir = -1, lightColor = -1, ambientSky = -1,
        ambientGround = -1, cameraPos = -1, color = -1, mainTex = -1, baseTex = -1, skin = -1, unlock = -1, screen = -1;
};

// The GL copy of one Mesh. The submeshes share a single vertex and a single index buffer; parts
// holds one entry per submesh, in the same order, so a submesh number indexes it directly.
struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  // The Mesh revision last uploaded; gpuMesh refills the buffers when it differs from the mesh's
  // own.
  uint64_t revision = 0;
  struct Part {
    GLenum mode = GL_TRIANGLES;
    // Both count indices, not bytes; drawMesh turns first into a byte offset.
    GLsizei first = 0, count = 0;
  };
  std::vector<Part> parts;
};

struct GpuTexture {
  GLuint id = 0;
  int width = 0, height = 0;
  // Starts at the largest value so that the first comparison in gpuTexture differs and the filter
  // and wrap modes get set.
  uint32_t samplerRevision = ~0u;
};

// A frame buffer with a colour texture, which can be sampled later, and a depth renderbuffer,
// which cannot. Used for render textures, the frame itself and the multisample resolve.
struct GpuTarget {
  GLuint fbo = 0, color = 0, depth = 0;
  int width = 0, height = 0;
};

// Returns 0 on failure with the driver's log in *error, cut to fit the buffer. The failed shader
// is already deleted then, so the caller has nothing to free.
GLuint compile(GLenum type, const std::string& source, std::string* error) {
  GLuint s = glCreateShader(type);
  const char* src = source.c_str();
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {};
    glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
    *error = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Owns the GL objects and mirrors engine textures, meshes and render textures by id. A frame runs
// beginFrame, drawPass for the cameras, drawUi, then endFrame. The GL context has to be current
// for these calls, since they issue GL commands directly.
class GlBackend final : public Backend {
 public:
  bool init(std::string* error);
  ~GlBackend() override;

  const char* name() const override { return "gl"; }
  bool drawsPixels() const override { return true; }
  void uploadTexture(Texture& texture) override;
  // Releasing just queues the id, with no GL call; collectGarbage deletes the objects at the next
  // beginFrame. Render textures come through here too.
  void releaseTexture(uint64_t id) override { deadTextures_.push_back(id); }
  void releaseMesh(uint64_t id) override { deadMeshes_.push_back(id); }
  void readRenderTexture(RenderTexture& texture) override;
  void beginFrame(int width, int height) override;
  void drawPass(const CameraPass& pass) override;
  void drawUi(const UiDrawList& list) override;
  void endFrame() override;
  std::shared_ptr<Texture> readFrame() override;

 private:
  bool buildProgram(ShaderKind kind, std::string* error);
  void collectGarbage();
  GpuTexture& gpuTexture(Texture& t);
  GLuint textureFor(Texture* t);
  GpuTarget& target(RenderTexture& t);
  void resizeTarget(GpuTarget& t, int w, int h, bool depth24);
  GpuMesh& gpuMesh(const Mesh& mesh);
  void setBlend(BlendMode mode);
  void setCull(CullMode mode);
  void drawMesh(const MeshDraw& d, const CameraPass& pass, const Mat4& viewProj);
  void setQuality(float renderScale, int samples) override;
  void prepareScene();
  void resolveScene();

  bool es_ = false;
  std::array<Program, size_t(ShaderKind::Count)> programs_{};
  GLuint white_ = 0;
  GLuint clear_ = 0;  // transparent white: a bike's paint layer before anything is painted
  GpuTarget frame_;
  int frameW_ = 0, frameH_ = 0;
  // The scaled or multisampled scene buffer (colour and depth renderbuffers), and for
  // multisampling the plain buffer it resolves into before the stretch.
  float renderScale_ = 1;
  int samples_ = 0;
  // sceneActive_ is settled by prepareScene and says whether screen cameras draw into the scene
  // buffer. sceneDrawn_ says that one has done so since the last resolve, so an untouched scene
  // buffer is not copied over the frame.
  bool sceneActive_ = false, sceneDrawn_ = false;
  GLuint sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
  // The size and sample count the scene storage was made with. The -1 matches no clamped sample
  // count, so the first use allocates.
  int sceneW_ = 0, sceneH_ = 0, sceneSamples_ = -1;
  GpuTarget sceneResolve_;
  // Set by the first endFrame; until then readFrame has no finished frame to return.
  bool frameDrawn_ = false;
  // These maps are keyed by the engine object's id rather than its address. Entries are created on
  // first use, and references to them survive later insertions, though not the erase in
  // collectGarbage.
  std::unordered_map<uint64_t, GpuTexture> textures_;
  std::unordered_map<uint64_t, GpuMesh> meshes_;
  std::unordered_map<uint64_t, GpuTarget> targets_;
  std::vector<uint64_t> deadTextures_, deadMeshes_;
  GLuint uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0;
  GLuint lineVao_ = 0, lineVbo_ = 0;
  // Staging memory kept between uploads so that refilling a mesh or a texture block does not
  // allocate each time. The contents mean nothing once the upload call returns, because GL has
  // copied them.
  std::vector<MeshVertex> scratch_;
  std::vector<uint32_t> scratchIndices_;
  std::vector<Color32> packed_;
};

// Has to succeed before the backend is used. It checks the context first, then builds the
// programs, then the fixed textures and vertex layouts. On failure it returns at once with the
// reason in *error and leaves cleanup to the destructor.
bool GlBackend::init(std::string* error) {
  const GLubyte* version = glGetString(GL_VERSION);
  if (!version) {
    *error = "no GL context is current";
    return false;
  }
  es_ = !gl::isDesktopGl();
  const int v = gl::contextVersion();
  // Versions are compared as major * 10 + minor: desktop 3.2 gives 32 and is refused, while ES 3.0
  // gives 30 and passes.
  if ((es_ && v < 30) || (!es_ && v < 33)) {
    *error = fmt::format("GL {} is too old (needs GL 3.3 or GL ES 3.0)", reinterpret_cast<const char*>(version));
    return false;
  }
  // The ShaderKind value is the index into programs_, so the kinds must run from 0 without gaps,
  // with Count last.
  for (size_t k = 0; k < programs_.size(); ++k)
    if (!buildProgram(ShaderKind(k), error)) return false;

  // A single white pixel stands in for a missing texture, so that shaders can sample without a
  // special case: multiplying by white changes nothing.
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  const uint8_t px[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // GL's default minifying filter expects mipmaps. Without this setting the texture would count as
  // incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glGenTextures(1, &clear_);
  glBindTexture(GL_TEXTURE_2D, clear_);
  const uint8_t transparent[4] = {255, 255, 255, 0};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, transparent);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  glGenVertexArrays(1, &uiVao_);
  glGenBuffers(1, &uiVbo_);
  glGenBuffers(1, &uiIbo_);
  // The vertex array records the attribute pointers and the index buffer binding, so drawUi needs
  // to refill the buffers but not describe the layout again.
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, uv));
  glEnableVertexAttribArray(2);
  // Normalised bytes: 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(UiVertex), (void*)offsetof(UiVertex, color));

  glGenVertexArrays(1, &lineVao_);
  glGenBuffers(1, &lineVbo_);
  glBindVertexArray(lineVao_);
  glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ImmediateVertex), (void*)offsetof(ImmediateVertex, position));
  // Colour sits at attribute 2, as in the mesh and UI layouts; attribute 1 stays disabled because
  // these vertices set up neither normal nor uv.
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImmediateVertex),
                        (void*)offsetof(ImmediateVertex, color));
  glBindVertexArray(0);
  log::info("Renderer: {} ({})", reinterpret_cast<const char*>(version),
            reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  return true;
}

// Also runs after a failed init. Names that were never generated are still 0, and GL's delete
// calls ignore 0.
GlBackend::~GlBackend() {
  // The context may already be gone at exit; everything it owns goes with it then.
  if (!glGetString(GL_VERSION)) return;
  for (auto& [id, t] : textures_) glDeleteTextures(1, &t.id);
  for (auto& [id, m] : meshes_) {
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
    glDeleteVertexArrays(1, &m.vao);
  }
  for (auto& [id, t] : targets_) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.color);
    glDeleteRenderbuffers(1, &t.depth);
  }
  glDeleteFramebuffers(1, &frame_.fbo);
  glDeleteTextures(1, &frame_.color);
  glDeleteRenderbuffers(1, &frame_.depth);
  glDeleteFramebuffers(1, &sceneFbo_);
  glDeleteRenderbuffers(1, &sceneColor_);
  glDeleteRenderbuffers(1, &sceneDepth_);
  glDeleteFramebuffers(1, &sceneResolve_.fbo);
  glDeleteTextures(1, &sceneResolve_.color);
  glDeleteRenderbuffers(1, &sceneResolve_.depth);
  for (auto& p : programs_) glDeleteProgram(p.id);
  glDeleteTextures(1, &white_);
  glDeleteTextures(1, &clear_);
  glDeleteBuffers(1, &uiVbo_);
  glDeleteBuffers(1, &uiIbo_);
  glDeleteBuffers(1, &lineVbo_);
  glDeleteVertexArrays(1, &uiVao_);
  glDeleteVertexArrays(1, &lineVao_);
}

// Compiles and links one kind, then stores it in programs_. The table entry is written after a
// successful link, so a failure leaves its id at 0.
bool GlBackend::buildProgram(ShaderKind kind, std::string* error) {
  const std::string head = gl::versionHeader(es_);
  std::string why;
  GLuint vs = compile(GL_VERTEX_SHADER, head + gl::vertexSource(kind), &why);
  // The fragment shader is not tried after a failed vertex shader, so why keeps the message of the
  // first failure.
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, head + gl::fragmentSource(kind), &why) : 0;
  if (!vs || !fs) {
    *error = fmt::format("shader {} does not compile: {}", int(kind), why);
    if (vs) glDeleteShader(vs);
    return false;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // The shaders are still attached, so GL merely marks them here and frees them along with the
  // program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {};
    glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
    *error = fmt::format("shader {} does not link: {}", int(kind), buf);
    glDeleteProgram(p);
    return false;
  }
  Program& pr = programs_[size_t(kind)];
  pr.id = p;
  pr.model = glGetUniformLocation(p, "uModel");
  pr.viewProj = glGetUniformLocation(p, "uViewProj");
  pr.normalMatrix = glGetUniformLocation(p, "uNormalMatrix");
  pr.lightDir = glGetUniformLocation(p, "uLightDir");
  pr.lightColor = glGetUniformLocation(p, "uLightColor");
  pr.ambientSky = glGetUniformLocation(p, "uAmbientSky");
  pr.ambientGround = glGetUniformLocation(p, "uAmbientGround");
  pr.cameraPos = glGetUniformLocation(p, "uCameraPos");
  pr.color = glGetUniformLocation(p, "uColor");
  pr.mainTex = glGetUniformLocation(p, "uMainTex");
  pr.baseTex = glGetUniformLocation(p, "uBaseTex");
  pr.skin = glGetUniformLocation(p, "uSkin");
  pr.unlock = glGetUniformLocation(p, "uUnlock");
  pr.screen = glGetUniformLocation(p, "uScreen");
  glUseProgram(p);
  // Sampler units belong to the program's state, so setting them once is enough. drawMesh must
  // keep binding the main texture to unit 0 and the base texture to unit 1.
  if (pr.mainTex >= 0) glUniform1i(pr.mainTex, 0);
  if (pr.baseTex >= 0) glUniform1i(pr.baseTex, 1);
  return true;
}

// Called at the start of a frame, before new draws look anything up. An id that was never
// uploaded, or was queued twice, is not found and is skipped.
void GlBackend::collectGarbage() {
  for (uint64_t id : deadTextures_) {
    if (auto it = textures_.find(id); it != textures_.end()) {
      glDeleteTextures(1, &it->second.id);
      textures_.erase(it);
    }
    // Textures and render textures share one queue, so the id is looked up in both maps.
    if (auto it = targets_.find(id); it != targets_.end()) {
      glDeleteFramebuffers(1, &it->second.fbo);
      glDeleteTextures(1, &it->second.color);
      glDeleteRenderbuffers(1, &it->second.depth);
      targets_.erase(it);
    }
  }
  deadTextures_.clear();
  for (uint64_t id : deadMeshes_) {
    if (auto it = meshes_.find(id); it != meshes_.end()) {
      glDeleteBuffers(1, &it->second.vbo);
      glDeleteBuffers(1, &it->second.ibo);
      glDeleteVertexArrays(1, &it->second.vao);
      meshes_.erase(it);
    }
  }
  deadMeshes_.clear();
}

// ---- textures --------------------------------------------------------------------------------

GpuTexture& GlBackend::gpuTexture(Texture& t) {
  // Creates an empty entry on first use; its id of 0 then asks for a new GL name. Leaves the
  // texture bound to unit 0, which uploadTexture relies on for its partial upload.
  GpuTexture& g = textures_[t.id()];
  glActiveTexture(GL_TEXTURE0);
  if (!g.id) glGenTextures(1, &g.id);
  glBindTexture(GL_TEXTURE_2D, g.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // A new texture has size 0 x 0 here, so creation and resizing share this path: the storage is
  // made anew and the current pixels go up whole. Clearing the dirty area afterwards avoids
  // sending them again.
  if (g.width != t.width() || g.height != t.height()) {
    g.width = t.width();
    g.height = t.height();
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // GL gets at least a 1 x 1 image. Without pixels the null pointer allocates storage whose
    // contents are undefined.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, std::max(g.width, 1), std::max(g.height, 1), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t.pixels32().empty() ? nullptr : t.pixels32().data());
    t.clearDirty();
  }
  if (g.samplerRevision != t.samplerRevision()) {
    g.samplerRevision = t.samplerRevision();
    const GLint filter = t.filterMode() == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
    const GLint wrap = t.wrapMode() == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }
  return g;
}

// Brings the GL copy up to date, sending just the dirty rectangle when the texture exists at the
// right size. A render target is skipped because its image is made on the GPU and its CPU pixels
// must not overwrite it.
void GlBackend::uploadTexture(Texture& t) {
  if (t.isRenderTarget()) {
    t.clearDirty();
    return;
  }
  // Has to be asked before gpuTexture, which adds the entry.
  const bool fresh = textures_.find(t.id()) == textures_.end();
  gpuTexture(t);  // a new or resized texture is uploaded whole here
  if (fresh) return;
  // After a resize gpuTexture has already cleared the dirty area, so a whole upload is not
  // followed by a partial one.
  if (auto d = t.dirtyRect()) {
    // Whole rows go straight from the pixels; a narrower block is packed first, which
    // llvmpipe takes faster than a strided upload.
    const Color32* px = t.pixels32().data();
    if (d->width == t.width()) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, d->y, d->width, d->height, GL_RGBA, GL_UNSIGNED_BYTE,
                      px + size_t(d->y) * t.width());
    } else {
      packed_.resize(size_t(d->width) * d->height);
      // For a 3 x 2 block at (5, 7) in a texture 10 wide, row 0 is copied from pixel 7 * 10 + 5 =
      // 75 and row 1 from pixel 85, giving 6 adjacent pixels.
      for (int row = 0; row < d->height; ++row)
        std::memcpy(&packed_[size_t(row) * d->width], px + size_t(d->y + row) * t.width() + d->x,
                    size_t(d->width) * sizeof(Color32));
      glTexSubImage2D(GL_TEXTURE_2D, 0, d->x, d->y, d->width, d->height, GL_RGBA, GL_UNSIGNED_BYTE, packed_.data());
    }
  }
  t.clearDirty();
}

// Creates the target or gives it new storage; with an unchanged size it returns without touching
// GL. New storage has undefined contents, so it needs a clear or a full overwrite before being
// read. depth24 picks the depth precision when storage is made; it is not compared on later calls.
void GlBackend::resizeTarget(GpuTarget& t, int w, int h, bool depth24) {
  if (t.fbo && t.width == w && t.height == h) return;
  if (!t.fbo) {
    glGenFramebuffers(1, &t.fbo);
    glGenTextures(1, &t.color);
    glGenRenderbuffers(1, &t.depth);
  }
  t.width = w;
  t.height = h;
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    log::error("Renderer: a {}x{} frame buffer is incomplete", w, h);
}

// Makes the GL side on demand, so a render texture works whether it is first drawn into, sampled
// or read back.
GpuTarget& GlBackend::target(RenderTexture& t) {
  GpuTarget& g = targets_[t.id()];
  resizeTarget(g, std::max(t.width(), 1), std::max(t.height(), 1), false);
  return g;
}

// Maps null to the white pixel, so callers get a name they can bind. For a render target it gives
// the colour attachment instead of uploading CPU pixels; isRenderTarget must therefore be true
// just for real RenderTexture objects, as the cast is unchecked.
GLuint GlBackend::textureFor(Texture* t) {
  if (!t) return white_;
  if (t->isRenderTarget()) return target(static_cast<RenderTexture&>(*t)).color;
  return gpuTexture(*t).id;
}

// Copies the GPU image into the texture's CPU pixels. glReadPixels waits for pending drawing to
// finish, so this is costly in the middle of a frame.
void GlBackend::readRenderTexture(RenderTexture& t) {
  GpuTarget& g = target(t);
  glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  auto px = t.editPixels32();
  if (!px.empty()) glReadPixels(0, 0, t.width(), t.height(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  // The pixels now equal the GPU image, so nothing is left to upload.
  t.clearDirty();
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
}

// ---- meshes ----------------------------------------------------------------------------------

GpuMesh& GlBackend::gpuMesh(const Mesh& mesh) {
  GpuMesh& g = meshes_[mesh.id()];
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    // This binding is stored in the vertex array bound above, unlike the GL_ARRAY_BUFFER one. The
    // index upload at the end depends on it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, position));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, normal));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, color));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, uv0));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, uv1));
  } else {
    glBindVertexArray(g.vao);
  }
  if (g.revision == mesh.revision()) return g;
  g.revision = mesh.revision();

  const size_t n = mesh.vertexCount();
  const auto& pos = mesh.vertices();
  const auto& nor = mesh.normals();
  const auto& col = mesh.colors();
  const auto& uv0 = mesh.uv(0);
  const auto& uv1 = mesh.uv(1);
  // Attributes of the wrong length are left out rather than read past their end.
  const bool hasN = nor.size() == n, hasC = col.size() == n, hasU0 = uv0.size() == n, hasU1 = uv1.size() == n;
  // The separate attribute arrays are woven into MeshVertex records. Missing attributes get
  // neutral values: an upward normal, white, and uv (0, 0).
  scratch_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    MeshVertex& v = scratch_[i];
    v.position = pos[i];
    v.normal = hasN ? nor[i] : Vec3(0, 1, 0);
    v.color = hasC ? toColor32(col[i]) : Color32{255, 255, 255, 255};
    v.uv0 = hasU0 ? uv0[i] : Vec2(0);
    v.uv1 = hasU1 ? uv1[i] : Vec2(0);
  }
  // Binding the vertex array does not restore GL_ARRAY_BUFFER, so it is bound again before the
  // upload.
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * sizeof(MeshVertex)), scratch_.data(), GL_DYNAMIC_DRAW);

  scratchIndices_.clear();
  g.parts.clear();
  for (int s = 0; s < mesh.subMeshCount(); ++s) {
    GpuMesh::Part part;
    // Submeshes are laid end to end: if the first yields 6 indices, the second starts at 6.
    part.first = GLsizei(scratchIndices_.size());
    const auto& idx = mesh.indices(s);
    switch (mesh.topology(s)) {
      case MeshTopology::Quads: {
        part.mode = GL_TRIANGLES;
        // Core GL and GL ES have no quads, so each four corners become two triangles with the same
        // winding: 0, 1, 2, 3 turns into 0, 1, 2 and 0, 2, 3. Up to three leftover indices at the
        // end are dropped.
        for (size_t i = 0; i + 3 < idx.size(); i += 4)
          scratchIndices_.insert(scratchIndices_.end(),
                                 {idx[i], idx[i + 1], idx[i + 2], idx[i], idx[i + 2], idx[i + 3]});
        break;
      }
      case MeshTopology::Triangles:
        part.mode = GL_TRIANGLES;
        break;
      case MeshTopology::Lines:
        part.mode = GL_LINES;
        break;
      case MeshTopology::LineStrip:
        part.mode = GL_LINE_STRIP;
        break;
      case MeshTopology::Points:
        part.mode = GL_POINTS;
        break;
    }
    if (mesh.topology(s) != MeshTopology::Quads) scratchIndices_.insert(scratchIndices_.end(), idx.begin(), idx.end());
    // Taken from what was actually appended, since quads grow: 4 source indices count as 6.
    part.count = GLsizei(scratchIndices_.size()) - part.first;
    g.parts.push_back(part);
  }
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(scratchIndices_.size() * sizeof(uint32_t)), scratchIndices_.data(),
               GL_DYNAMIC_DRAW);
  return g;
}

// ---- state -----------------------------------------------------------------------------------

void GlBackend::setBlend(BlendMode mode) {
  switch (mode) {
    case BlendMode::Opaque:
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
      break;
    case BlendMode::Alpha:
      glEnable(GL_BLEND);
      // Alpha has its own factors so that coverage adds up properly. Alpha 0.5 over an opaque
      // pixel gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.5 * 0.5 + 0.5 = 0.75
      // and leave the target partly transparent.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      break;
    case BlendMode::Additive:
      glEnable(GL_BLEND);
      // Light is added to the colour while the target's own alpha is kept.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      glDepthMask(GL_FALSE);
      break;
  }
}

void GlBackend::setCull(CullMode mode) {
  if (mode == CullMode::Off) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace(mode == CullMode::Back ? GL_BACK : GL_FRONT);
}

// ---- frames ----------------------------------------------------------------------------------

void GlBackend::beginFrame(int width, int height) {
  collectGarbage();
  frameW_ = std::max(width, 1);
  frameH_ = std::max(height, 1);
  resizeTarget(frame_, frameW_, frameH_, true);
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  glViewport(0, 0, frameW_, frameH_);
  // glClear obeys both the scissor box and the depth mask, so state left by earlier drawing must
  // be undone before it.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Needs frameW_ and frameH_ already set, and leaves frame_ bound with its full viewport.
  prepareScene();
  // Left-handed view with a projection that keeps handedness: clockwise triangles face us.
  glFrontFace(GL_CW);
}

// Draws one submesh with its material, setting the program, uniforms, textures and blend and cull
// state afresh, so it does not depend on the previous draw. d.mesh and d.material must not be
// null.
void GlBackend::drawMesh(const MeshDraw& d, const CameraPass& pass, const Mat4& viewProj) {
  const Material& m = *d.material;
  Texture* paint = m.getTexture(Material::kMainTex).get();
  ShaderKind kind = gl::shaderKindFor(m.shader());
  if (kind == ShaderKind::Lit && !paint) kind = ShaderKind::LitPlain;  // white times: no fetch
  const Program& p = programs_[size_t(kind)];
  GpuMesh& g = gpuMesh(*d.mesh);
  // A negative submesh number becomes huge in the cast and is rejected by the same test. Empty
  // submeshes are skipped as well.
  if (size_t(d.subMesh) >= g.parts.size() || g.parts[size_t(d.subMesh)].count == 0) return;

  glUseProgram(p.id);
  glUniformMatrix4fv(p.model, 1, GL_FALSE, glm::value_ptr(d.model));
  glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  if (p.normalMatrix >= 0) {
    // Normals need the inverse transpose to stay perpendicular under uneven scaling: a scale of
    // (2, 1, 1) gives (0.5, 1, 1). The model matrix must be invertible, so a scale of 0 on an axis
    // is not allowed.
    const glm::mat3 nm = glm::transpose(glm::inverse(glm::mat3(d.model)));
    glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, glm::value_ptr(nm));
  }
  const LightState& l = pass.light;
  if (p.lightDir >= 0) glUniform3fv(p.lightDir, 1, glm::value_ptr(normalized(l.direction)));
  if (p.lightColor >= 0)
    glUniform3f(p.lightColor, l.color.r * l.intensity, l.color.g * l.intensity, l.color.b * l.intensity);
  if (p.ambientSky >= 0) glUniform3f(p.ambientSky, l.ambientSky.r, l.ambientSky.g, l.ambientSky.b);
  if (p.ambientGround >= 0) glUniform3f(p.ambientGround, l.ambientGround.r, l.ambientGround.g, l.ambientGround.b);
  if (p.cameraPos >= 0) glUniform3fv(p.cameraPos, 1, glm::value_ptr(pass.position));
  const Color c = m.getColor(Material::kColor);
  glUniform4f(p.color, c.r, c.g, c.b, c.a);
  if (p.skin >= 0) glUniform1f(p.skin, m.getFloat(Material::kSkinColor, 0));
  if (p.unlock >= 0) glUniform1f(p.unlock, m.getFloat(Material::kUnlock, 1));

  // Just a shader that declares uBaseTex has this second, underlying layer.
  const bool bike = p.baseTex >= 0;
  // An unpainted bike shows its base look: its missing paint layer is transparent, not white.
  const GLuint mainTex = bike && !paint ? clear_ : textureFor(paint);
  const GLuint baseTex = bike ? textureFor(m.getTexture(Material::kBaseTex).get()) : white_;
  // Both names are fetched before binding, because textureFor may itself bind textures on the
  // active unit while creating or updating them.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, baseTex);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, mainTex);

  setBlend(m.blend);
  setCull(m.cull);
  glBindVertexArray(g.vao);
  const auto& part = g.parts[size_t(d.subMesh)];
  // With an index buffer bound, the pointer argument is a byte offset: first = 6 gives 24.
  glDrawElements(part.mode, part.count, GL_UNSIGNED_INT, (void*)(uintptr_t(part.first) * sizeof(uint32_t)));
}

// Stores the settings, limited to what can work: a scale of 0 becomes 0.05, and 16 samples become
// 8 where the driver allows 8. The scene buffer is resized by the next prepareScene.
void GlBackend::setQuality(float renderScale, int samples) {
  renderScale_ = std::clamp(renderScale, 0.05f, 1.0f);
  GLint most = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &most);
  samples_ = std::clamp(samples, 0, int(most));
}

// Decides whether this frame needs the scene buffer, and if so sizes and clears it. At full scale
// without multisampling, cameras draw straight into frame_.
void GlBackend::prepareScene() {
  sceneActive_ = renderScale_ < 1 || samples_ > 0;
  sceneDrawn_ = false;
  if (!sceneActive_) return;
  // Rounded, and kept at 1 or more: a 1366 x 768 frame at 0.75 gives 1024.5 and 576, so the buffer
  // is 1025 x 576.
  const int w = std::max(int(std::lround(frameW_ * renderScale_)), 1);
  const int h = std::max(int(std::lround(frameH_ * renderScale_)), 1);
  if (!sceneFbo_) {
    glGenFramebuffers(1, &sceneFbo_);
    glGenRenderbuffers(1, &sceneColor_);
    glGenRenderbuffers(1, &sceneDepth_);
  }
  if (w != sceneW_ || h != sceneH_ || samples_ != sceneSamples_) {
    sceneW_ = w;
    sceneH_ = h;
    sceneSamples_ = samples_;
    glBindRenderbuffer(GL_RENDERBUFFER, sceneColor_);
    // A sample count of 0 gives ordinary storage, so scaling alone takes the same path. Colour and
    // depth must use the same count for the buffer to be complete.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      log::error("Renderer: a {}x{} scene buffer with {} samples is incomplete", w, h, samples_);
  }
  if (samples_ > 0) resizeTarget(sceneResolve_, w, h, false);
  // Bound again because resizeTarget may leave the resolve buffer bound.
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  glViewport(0, 0, frameW_, frameH_);
}

// Copies the scene into the frame if something was drawn since the last call, so drawUi and
// endFrame can both call it. The blit covers the whole frame: while the scene buffer is in use,
// screen cameras have to come before the UI, or the later copy would paint over it.
void GlBackend::resolveScene() {
  if (!sceneActive_ || !sceneDrawn_) return;
  sceneDrawn_ = false;
  GLuint from = sceneFbo_;
  // The scissor box clips blits as well as drawing.
  glDisable(GL_SCISSOR_TEST);
  if (samples_ > 0) {
    // A multisampled buffer resolves only into one of its own size; the stretch follows.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneResolve_.fbo);
    glBlitFramebuffer(0, 0, sceneW_, sceneH_, 0, 0, sceneW_, sceneH_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    from = sceneResolve_.fbo;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_.fbo);
  // Equal sizes are copied exactly; linear filtering smooths a real stretch. Depth is not copied
  // along.
  glBlitFramebuffer(0, 0, sceneW_, sceneH_, 0, 0, frameW_, frameH_, GL_COLOR_BUFFER_BIT,
                    sceneW_ == frameW_ && sceneH_ == frameH_ ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
}

// Draws one camera: clears its area, then draws the opaque list, the blended list and the
// immediate batches. The lists are drawn in the order given, so any sorting has to be done
// beforehand.
void GlBackend::drawPass(const CameraPass& pass) {
  GLuint fbo = frame_.fbo;
  PixelRect v = pass.viewport;
  if (pass.target) {
    fbo = target(*pass.target).fbo;
  } else if (sceneActive_) {
    fbo = sceneFbo_;
    sceneDrawn_ = true;
    // The viewport is given in frame pixels and is scaled to the scene buffer: x 640 and width 640
    // in a 1280-wide frame become 320 and 320 when the scene is 640 wide. A pass with its own
    // target keeps its viewport unscaled.
    const float sx = float(sceneW_) / float(frameW_), sy = float(sceneH_) / float(frameH_);
    v = {int(std::lround(v.x * sx)), int(std::lround(v.y * sy)), std::max(int(std::lround(v.width * sx)), 1),
         std::max(int(std::lround(v.height * sy)), 1)};
  }
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glViewport(v.x, v.y, v.width, v.height);
  // glClear ignores the viewport, so without the scissor a camera covering part of the screen
  // would wipe the others' pictures.
  glEnable(GL_SCISSOR_TEST);
  glScissor(v.x, v.y, v.width, v.height);
  // The previous pass may have ended with depth writes off, which would turn the depth clear into
  // nothing.
  glDepthMask(GL_TRUE);
  GLbitfield clear = 0;
  if (pass.clearColor) {
    glClearColor(pass.background.r, pass.background.g, pass.background.b, pass.background.a);
    clear |= GL_COLOR_BUFFER_BIT;
  }
  if (pass.clearDepth) clear |= GL_DEPTH_BUFFER_BIT;
  if (clear) glClear(clear);
  glEnable(GL_DEPTH_TEST);
  // Lets a surface at exactly the same depth draw over an earlier one.
  glDepthFunc(GL_LEQUAL);

  // The view is applied first, then the projection. Computed once for the whole pass.
  const Mat4 viewProj = pass.projection * pass.view;
  for (const auto& d : pass.opaque) drawMesh(d, pass, viewProj);
  for (const auto& d : pass.blended) drawMesh(d, pass, viewProj);

  const Program& lp = programs_[size_t(ShaderKind::Line)];
  for (const auto& batch : pass.immediate) {
    if (batch.vertices.empty()) continue;
    glUseProgram(lp.id);
    glUniformMatrix4fv(lp.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    setBlend(BlendMode::Alpha);
    glDisable(GL_CULL_FACE);
    // Chosen per batch, so one without depth testing does not affect the next; the next pass
    // switches the test back on itself.
    if (batch.depthTest)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glBindVertexArray(lineVao_);
    glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
    // The one line buffer gets new storage for each batch, so GL need not wait for the draw that
    // still reads the old contents.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch.vertices.size() * sizeof(ImmediateVertex)), batch.vertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(batch.kind == ImmediateBatch::Kind::Lines ? GL_LINES : GL_TRIANGLES, 0,
                 GLsizei(batch.vertices.size()));
  }
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  glViewport(0, 0, frameW_, frameH_);
}

// Draws the UI on top of the resolved scene at full frame resolution, whatever the render scale.
// Commands share one vertex and index upload and run in list order, later ones covering earlier
// ones.
void GlBackend::drawUi(const UiDrawList& list) {
  resolveScene();
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  glViewport(0, 0, frameW_, frameH_);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  setBlend(BlendMode::Alpha);
  glBindVertexArray(uiVao_);
  glBindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(UiVertex)), list.vertices.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.indices.size() * sizeof(uint32_t)), list.indices.data(),
               GL_STREAM_DRAW);
  // Count is no real program, so the first command drawn selects one. After that the program and
  // its screen size are set just when the kind changes.
  ShaderKind current = ShaderKind::Count;
  for (const auto& cmd : list.commands) {
    // Skips empty commands and those that would read past the index buffer: first 90 with count 12
    // is dropped if the list holds 100 indices.
    if (cmd.indexCount == 0 || size_t(cmd.firstIndex) + cmd.indexCount > list.indices.size()) continue;
    const ShaderKind kind = cmd.alphaOnlyTexture ? ShaderKind::Text : ShaderKind::Ui;
    if (kind != current) {
      current = kind;
      const Program& p = programs_[size_t(kind)];
      glUseProgram(p.id);
      glUniform2f(p.screen, float(frameW_), float(frameH_));
    }
    // An empty clip rectangle means unclipped, not that nothing shows.
    if (cmd.clip.empty()) {
      glDisable(GL_SCISSOR_TEST);
    } else {
      glEnable(GL_SCISSOR_TEST);
      glScissor(cmd.clip.x, cmd.clip.y, cmd.clip.width, cmd.clip.height);
    }
    const GLuint tex = textureFor(cmd.texture.get());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, tex);
    glBindVertexArray(uiVao_);
    glDrawElements(GL_TRIANGLES, GLsizei(cmd.indexCount), GL_UNSIGNED_INT,
                   (void*)(uintptr_t(cmd.firstIndex) * sizeof(uint32_t)));
  }
  glDisable(GL_SCISSOR_TEST);
  glEnable(GL_DEPTH_TEST);
}

// Finishes the frame: resolves a scene the UI did not already resolve, then copies the result to
// frame buffer 0, the window. The copy is one to one, so the size given to beginFrame should be
// the window's size in pixels.
void GlBackend::endFrame() {
  resolveScene();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_.fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, frameW_, frameH_, 0, 0, frameW_, frameH_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  frameDrawn_ = true;
}

// Returns the frame as a new texture, or null before the first endFrame. It reads frame_ rather
// than the window, and rows come bottom first, as GL stores them.
std::shared_ptr<Texture> GlBackend::readFrame() {
  if (!frameDrawn_ || !frame_.fbo) return nullptr;
  auto t = std::make_shared<Texture>(frameW_, frameH_, TextureFormat::RGBA8);
  glBindFramebuffer(GL_FRAMEBUFFER, frame_.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, frameW_, frameH_, GL_RGBA, GL_UNSIGNED_BYTE, t->editPixels32().data());
  t->clearDirty();
  return t;
}

}  // namespace

// Needs a current GL context. When init fails, the partly built backend is destroyed on return and
// the caller receives just the reason.
Result<std::unique_ptr<Backend>> makeGlBackend() {
  auto b = std::make_unique<GlBackend>();
  std::string why;
  if (!b->init(&why)) return Error{why};
  return std::unique_ptr<Backend>(std::move(b));
}

}  // namespace engine::render::detail
