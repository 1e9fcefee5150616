/*
 * Implements free functions that act on objects handed in by the caller: searching and switching
 * transforms, stopping bodies, testing layers, steering rotations, sampling the navigation mesh,
 * loading sprites, rounding numbers, building rich text and fading canvas groups. They keep no
 * state of their own between calls; what persists is changed on the passed object. Overloads for
 * different argument types reduce to one shared form, and the camera comes from CommonPelmar's
 * cache.
 */
#include "toolkit/foundation/extensions/extensions.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/animation/animation.h"
#include "engine/core/clipboard.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/jobs/jobs.h"
#include "engine/math/elementary.h"
#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/image_file.h"
#include "toolkit/foundation/common/common.h"
#include "toolkit/jobs/do_job/do_job.h"

using namespace engine;

namespace Pelmar {
namespace PelmarExtensions {

Transform* FindChildByName(Transform* trans, std::string_view name) {
  // Depth first: a match deep under the first child wins over a direct second child of the same
  // name. trans itself is not tested.
  for (Transform* child : trans->children()) {
    if (child->name() == name) return child;
    if (Transform* deeper = FindChildByName(child, name)) return deeper;
  }
  return nullptr;
}

void FindChildByName(Transform* trans, std::string_view name, Ref<Transform>& target) {
  // The tree is searched only while target is empty, so repeated calls are cheap once it is found.
  // A failed search leaves it null and the next call searches again.
  if (!target) target = FindChildByName(trans, name);
}

void HideChildren(Transform* trans, bool show) {
  // show goes straight to setActive, so despite the function's name true makes the children
  // active. Only direct children are switched.
  for (Transform* child : trans->children()) child->gameObject()->setActive(show);
}

void SetActive(std::span<Transform* const> transforms, bool show) {
  for (Transform* t : transforms) t->gameObject()->setActive(show);
}

void SetActive(std::span<GameObject* const> objects, bool show) {
  for (GameObject* o : objects) o->setActive(show);
}

Transform* Clear(Transform* trans, bool editor) {
  (void)editor;  // the engine decides between deferred and immediate; the flag never did
  // A copy: between frames a destroy takes effect at once and edits the child list.
  const std::vector<Transform*> children = trans->children();
  for (size_t i = children.size(); i-- > 0;) destroy(children[i]->gameObject());
  return trans;
}

void Clear(GameObject* object, bool editor) {
  (void)editor;
  destroy(object);
}

void SetTrigger(std::span<Animator* const> animators, std::string_view name) {
  for (Animator* a : animators) a->setTrigger(name);
}

void SetTrigger(std::span<Animator* const> animators, int id) {
  // The cast keeps the bits of a negative id, so -1 becomes 4294967295.
  for (Animator* a : animators) a->setTrigger(uint32_t(id));
}

void Freeze(physics::Rigidbody* body, bool once) {
  // The old mask has to be read before kFreezeAll overwrites it. With once it is put back at the
  // end, so the body loses its velocity but is not held in place; without once it stays frozen.
  const uint32_t before = body->constraints();
  body->setVelocity(vec3::zero);
  body->setConstraints(physics::kFreezeAll);
  if (once) body->setConstraints(before);
}

void FreezeChildren(Transform* trans) {
  for (physics::Rigidbody* body : trans->gameObject()->componentsInChildren<physics::Rigidbody>(false))
    Freeze(body, true);
}

bool CompareLayer(uint32_t mask, const physics::Collision& collision) {
  const GameObject* o = collision.gameObject();
  // A collision without an object counts as no match; otherwise the object's layer goes to the
  // overload that tests the mask.
  return o && CompareLayer(mask, o->layer());
}

bool CompareLayer(uint32_t mask, const physics::Collider* collider) {
  return collider && CompareLayer(mask, collider->gameObject()->layer());
}

bool CompareLayer(uint32_t mask, const physics::ControllerColliderHit& hit) {
  const GameObject* o = hit.gameObject();
  return o && CompareLayer(mask, o->layer());
}

void RandomRotateY(Transform* trans) { trans->rotate({0, Random::range(0.0f, 360.0f), 0}); }

Transform* MoveRotate(Transform* tran, Vec3 newPosition, Vec3 localPosition, float smooth, float maxAngel,
                      float marginValue) {
  const float dt = Time::deltaTime();
  // Read before turning, because the doubling below depends on the lean at the start of this step.
  const float y = tran->localEulerAngles().y;
  auto clampBetween = [&](float to) {
    const Vec3 e = tran->localEulerAngles();
    // Angles run from 0 to 360, so a left lean of 10 reads as 350 and the forbidden band lies
    // between the limits. With maxAngel 30, a right turn from 29 to 31 lands in the band and is
    // set back to 30.
    if (e.y > maxAngel && e.y < 360 - maxAngel) tran->setLocalEulerAngles({e.x, to, e.z});
  };
  if (localPosition.x < newPosition.x - marginValue) {
    // The target lies to the right; turn faster while still leaning left.
    float step = smooth * dt;
    if (y >= 360 - maxAngel) step *= 2;
    tran->rotateAround(tran->position(), vec3::up, step);
    clampBetween(maxAngel);
  } else if (localPosition.x > newPosition.x + marginValue) {
    float step = smooth * dt;
    if (y <= maxAngel) step *= 2;
    tran->rotateAround(tran->position(), vec3::down, step);
    clampBetween(360 - maxAngel);
  } else {
    const Quat q = tran->rotation();
    // The absolute value is needed because q and -q are the same rotation. Close to upright the
    // rotation snaps to identity, which ends the gradual return.
    if (std::abs(glm::dot(q, identityQuat())) > 0.999999f)
      tran->setRotation(identityQuat());
    else
      tran->setRotation(rotateTowards(q, identityQuat(), 1.5f * smooth * dt));
  }
  return tran;
}

Quat AxisLookAt(Transform* self, Vec3 lookPos, Vec3 directionAxis) {
  const Quat current = self->rotation();
  // directionAxis is given in the object's own space, and is turned into world space to be
  // compared with the target direction.
  const Vec3 worldAxis = current * directionAxis;
  const Vec3 toTarget = lookPos - self->position();
  const Vec3 axis = normalized(glm::cross(worldAxis, toTarget));
  const float lengths = glm::length(worldAxis) * glm::length(toTarget);
  float angle = 0;
  // With the target at the object's own position there is no direction to measure, so the angle
  // stays 0. The clamp keeps rounding from pushing the cosine outside the domain of acos.
  if (lengths >= 1e-15f)
    angle = engine::math::acos(std::clamp(glm::dot(worldAxis, toTarget) / lengths, -1.0f, 1.0f)) * kRad2Deg;
  const Quat turned = angleAxis(angle, axis) * current;
  self->setRotation(turned);
  return turned;
}

Vec3 RandomNavmeshLocation(Transform* trans, float radius) {
  const Vec3 candidate = trans->position() + Random::insideUnitSphere() * radius;
  NavMeshHit hit;
  // The candidate may lie off the mesh; it is moved to a mesh point found within the same radius.
  // If there is none, the zero vector is returned, which a caller can't tell from a real hit at
  // the origin.
  if (NavMesh::samplePosition(candidate, hit, radius, 1)) return hit.position;
  return vec3::zero;
}

Vec3 RandomNavmeshLocation(NavMeshAgent* agent, float radius) {
  try {
    if (!agent) return vec3::zero;
    const Vec3 point = RandomNavmeshLocation(agent->transform(), radius);
    agent->setDestination(point);
    return point;
  } catch (...) {
    return vec3::zero;
  }
}

Vec3 GetWorldPositionOfCanvasElement(ui::RectTransform* element) {
  // The transform must be brought up to date first, since its position is read next.
  element->syncTransform();
  Transform* t = element->transform();
  const Vec3 world = t->position();
  // The element's x and y are taken as screen coordinates. The camera ray through them is then cut
  // with the plane the element lies in.
  const Vec2 screen(world.x, world.y);
  // Without a camera the ray runs straight into the screen, as for an overlay canvas.
  engine::Camera* camera = CommonPelmar::Camera();
  const Ray ray = camera ? camera->screenPointToRay(screen) : Ray{Vec3(screen, -100), vec3::forward};
  const Plane plane = Plane::fromNormalPoint(t->rotation() * vec3::back, world);
  float enter = 0;
  if (!plane.raycast(ray, enter)) return vec3::zero;
  return ray.at(enter);
}

engine::Result<FileSprite> GetSprite(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return engine::Error{"Could not find file '" + file + "'"};
  // The extra parentheses around the first iterator stop the line from being parsed as a function
  // declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = decodeImage(bytes);
  if (!image) return engine::Error{"'" + file + "' is not an image: " + image.error()};
  FileSprite out;
  // The name drops folder and extension: "icons/gold.png" gives "gold".
  out.name = std::filesystem::path(file).stem().string();
  out.sprite.texture = *image;
  out.sprite.rect = Rect{0, 0, float((*image)->width()), float((*image)->height())};
  return out;
}

Vec3 GetBetweenPoint(Vec3 start, Vec3 end, float percent) {
  const float distance = glm::length(end - start);
  if (distance <= kNormalizeEpsilon) return start;
  // percent is a fraction and is not clamped: from (0,0,0) to (8,0,0), 0.25 gives (2,0,0) and 1.5
  // gives (12,0,0).
  return start + normalized(end - start) * (distance * percent);
}

namespace {
struct MultiplyJob {
  Vec3 v, n;
  NativeArray<Vec3> result;
  void execute() { result[0] = v * n; }
};
}  // namespace

Vec3 MultiplyVector3(Vec3 v, Vec3 n) {
  if (DoJob::NoJobs) return v * n;
  NativeArray<Vec3> result(1, Allocator::Temp);
  try {
    // The job receives a copy of the array handle that writes to the same storage, so the product
    // can be read here once complete returns. The array is disposed on both paths, and only after
    // that read.
    schedule(MultiplyJob{v, n, result}).complete();
  } catch (...) {
    result.dispose();
    throw;
  }
  const Vec3 product = result[0];
  result.dispose();
  return product;
}

Vec3 RandomVector3NoY(float f) {
  const float x = Random::range(-f, f);
  const float z = Random::range(-f, f);
  return {x, 0, z};
}

float DecimalPlaces(float f, int count) {
  // nearbyint rounds halves to even in the default rounding mode. The usual counts read their
  // power of ten from a table; others multiply it up (exact to 1e22, the same everywhere, where
  // the C library's pow may round differently). A negative count rounds to tens, hundreds...
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const int digits = std::min(std::abs(count), 400);  // 10^400 is already infinite
  double scale = kPowers[std::min(digits, 15)];
  // Picks up where the table stops: a count of 17 starts from 1e15 and multiplies twice.
  for (int i = 15; i < digits; ++i) scale *= 10;
  // For 1250 and a count of -2, 12.5 rounds to the even 12 and the result is 1200.
  if (count < 0) return float(std::nearbyint(double(f) / scale) * scale);
  return float(std::nearbyint(double(f) * scale) / scale);
}

Vec3 DecimalPlaces(Vec3 v, int count) {
  return {DecimalPlaces(v.x, count), DecimalPlaces(v.y, count), DecimalPlaces(v.z, count)};
}

float CountMinMaxP(float value, float min, float max) {
  // Gives the unclamped fraction of the way from min to max: 15 between 10 and 20 is 0.5. max must
  // differ from min.
  if (min != 0) return (value - min) / (max - min);
  return value / max;
}

float CountMinMax(float value, float min, float max) {
  if (min < 0) return (min + max) * (value + min) + min;
  if (min > 0) return (max - min) * (value - min) + min;
  return max * value;
}

Vec3 Rotate(Vec3 point, Vec3 center, float angle) {
  // Returns the displacement, not the new position: add it to point. For center (0,0,0), point
  // (1,0,0) and 180 degrees it is (-2,0,0).
  return (center - point) + quatFromEuler({0, -angle, 0}) * (point - center);
}

}  // namespace PelmarExtensions

namespace PelmarStringExtensions {

namespace {
void appendHexByte(std::string& out, float channel) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Clamping keeps the value within two hex digits. A channel of 0.5 is 127.5, which rounds to the
  // even 128 and is written "80".
  const int v = int(std::nearbyint(clamp01(channel) * 255.0f));
  out += kDigits[(v >> 4) & 15];
  out += kDigits[v & 15];
}
}  // namespace

void AddColorTo(std::string& out, std::string_view text, Color color) {
  out += "<color=#";
  appendHexByte(out, color.r);
  appendHexByte(out, color.g);
  appendHexByte(out, color.b);
  out += '>';
  out += text;
  out += "</color>";
}

std::string AddColor(std::string_view text, Color color) {
  std::string out;
  // 23 is the length of the markup: 8 for the opening, 6 hex digits, 1 for '>' and 8 for the
  // closing tag.
  out.reserve(text.size() + 23);
  AddColorTo(out, text, color);
  return out;
}

void CopyToClipboard(const std::string& text) { clipboard::setText(text); }

std::string AddZero(int n) {
  if (n >= 0 && n <= 9) return "0" + std::to_string(n);
  return std::to_string(n);
}

std::string FormatMinutes(float time) {
  // Minutes are not split into hours: 125.7 gives "02:05" and 3725 gives "62:05".
  return AddZero(int(std::floor(time / 60))) + ":" + AddZero(int(std::floor(std::fmod(time, 60.0f))));
}

}  // namespace PelmarStringExtensions

namespace DOTweenExteionsions {

float AlphaGetter(ui::CanvasGroup* group) { return group->alpha; }
void AlphaSetter(ui::CanvasGroup* group, float alpha) { group->alpha = alpha; }

tween::Tween DOFadeChange(ui::CanvasGroup* group, float end, float duration) {
  if (!group) return {};
  // Both lambdas hold the group as a raw pointer, so it must be alive whenever they run; boundTo
  // ties the tween to it. The fade starts from the group's current alpha.
  return tween::value([group] { return AlphaGetter(group); }, [group](float a) { AlphaSetter(group, a); }, end,
                      duration)
      .boundTo(group);
}

}  // namespace DOTweenExteionsions
}  // namespace Pelmar
