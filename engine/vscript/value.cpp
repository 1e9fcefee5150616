/*
 * Gives graph values their type rules, text forms and equality. Type doubles as the index of the
 * variant alternative a Value holds, so a switch on type() decides which accessor may be
 * dereferenced. Message text goes through describe(), which quotes and shortens strings and leaves
 * other types to toText().
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"
#include "engine/vscript/vscript.h"

namespace engine::vscript {

namespace {
// Indexed by Type's numeric value, so the order must match the enum; a new enumerator needs its
// name at the same position.
constexpr const char* kTypeNames[] = {"None",   "Bool", "Int",  "Float", "String",   "Vector3",
                                      "Object", "List", "Wait", "Any",   "Transform"};
}

const char* typeName(Type type) {
  const auto i = static_cast<size_t>(type);
  return i < std::size(kTypeNames) ? kTypeNames[i] : "?";
}

// Matching is exact and case-sensitive. The search starts at 1, so "None" gives nullopt.
std::optional<Type> parseType(std::string_view name) {
  for (size_t i = 1; i < std::size(kTypeNames); ++i)
    if (name == kTypeNames[i]) return Type(i);
  return std::nullopt;
}

// Any matches in both directions, and Object and Transform feed each other. Int to Float is
// one-way: a Float output cannot feed an Int input.
bool canFeed(Type from, Type to) {
  if (from == to || to == Type::Any || from == Type::Any) return true;
  const bool fromObject = from == Type::Object || from == Type::Transform;
  const bool toObject = to == Type::Object || to == Type::Transform;
  if (fromObject && toObject) return true;
  return from == Type::Int && to == Type::Float;  // a whole number reads as a number
}

std::shared_ptr<const WaitObject> waitObjectSeconds(float seconds) {
  return std::make_shared<const WaitObject>(
      WaitObject{[seconds] { return waitSeconds(seconds); }, fmt::format("wait {} s", seconds)});
}

Object* Value::asObject() const {
  const auto* r = std::get_if<Ref<Object>>(&v_);
  return r ? r->get() : nullptr;
}

const List* Value::asList() const {
  const auto* l = std::get_if<std::shared_ptr<const List>>(&v_);
  return l ? l->get() : nullptr;
}

const WaitObject* Value::asWait() const {
  const auto* w = std::get_if<std::shared_ptr<const WaitObject>>(&v_);
  return w ? w->get() : nullptr;
}

std::optional<float> Value::number() const {
  if (const float* f = asFloat()) return *f;
  if (const int* i = asInt()) return float(*i);
  return std::nullopt;
}

std::string detail::shown(std::string_view text) {
  constexpr size_t kShown = 60;
  size_t end = std::min(text.size(), kShown);
  // Steps back over UTF-8 continuation bytes. If a two-byte character sits at bytes 59 and 60, end
  // drops from 60 to 59 and the whole character is left out.
  if (end < text.size())
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
  std::string out;
  out.reserve(end + 16);
  for (size_t i = 0; i < end; ++i) {
    // The unsigned cast matters: where char is signed, UTF-8 bytes would be negative, pass the c <
    // 0x20 test and be escaped.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f)
      out += fmt::format("\\x{:02x}", c);
    else
      out += char(c);
  }
  if (end < text.size()) out += fmt::format("... ({} bytes)", text.size());
  return out;
}

std::string Value::describe() const {
  switch (type()) {
    case Type::String:
      return fmt::format("\"{}\"", detail::shown(*asString()));
    default:
      return toText();
  }
}

std::string Value::toText() const {
  switch (type()) {
    case Type::None:
      return "none";
    case Type::Bool:
      return *asBool() ? "true" : "false";
    case Type::Int:
      return std::to_string(*asInt());
    case Type::Float:
      return fmt::format("{}", *asFloat());
    case Type::String:
      return *asString();
    case Type::Vector3: {
      const Vec3 v = *asVector3();
      return fmt::format("({}, {}, {})", v.x, v.y, v.z);
    }
    case Type::Object: {
      Object* o = asObject();
      return o ? fmt::format("object \"{}\"", o->name()) : std::string("empty reference");
    }
    case Type::List:
      return asList() ? fmt::format("list of {}", asList()->size()) : std::string("empty list");
    case Type::Wait:
      return asWait() ? asWait()->what : std::string("no wait");
    default:
      return "?";
  }
}

// Types must match first, so Int 2 and Float 2.0 differ. Objects and waits compare by identity,
// lists element by element.
bool operator==(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Type::Object:
      return a.asObject() == b.asObject();
    case Type::List: {
      const List* x = a.asList();
      const List* y = b.asList();
      // A null list equals only another null list, not an allocated list with no elements.
      if (!x || !y) return x == y;
      return *x == *y;
    }
    case Type::Wait:
      return a.asWait() == b.asWait();
    default:
      return a.v_ == b.v_;
  }
}

}  // namespace engine::vscript
