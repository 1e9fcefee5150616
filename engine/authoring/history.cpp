// Edits with undo and redo, and the edit of one stored field.
#include <fmt/format.h>

#include "engine/authoring/authoring.h"

namespace engine::authoring {

namespace {

// The first piece of a JSON pointer ("/sprite/border/2" -> "sprite").
std::string topField(const Json::json_pointer& p) {
  std::string s = p.to_string();
  if (s.size() < 2) return {};
  const size_t end = s.find('/', 1);
  return Json::json_pointer(s.substr(0, end)).back();
}

// Sets one stored field of a live component: the whole top-level field is read again, so a
// change deep inside it (one element of a list) goes through the same code as a load.
class SetField final : public Command {
 public:
  SetField(Component& c, Json::json_pointer p, Json before, Json after)
      : target_(&c), pointer_(std::move(p)), before_(std::move(before)), after_(std::move(after)) {
    label_ = fmt::format("{}{}", c.componentType() ? std::string(c.componentType()->name) : "Component",
                         pointer_.to_string());
  }
  bool apply() override { return set(after_); }
  bool revert() override { return set(before_); }
  std::string label() const override { return label_; }
  bool absorb(const Command& next) override {
    const auto* n = dynamic_cast<const SetField*>(&next);
    if (!n || n->target_.get() != target_.get() || n->pointer_ != pointer_) return false;
    after_ = n->after_;
    return true;
  }

  // Reads `value` in at the pointer; the error, "" when it was taken.
  std::string set(const Json& value, bool check) {
    Component* c = target_.get();
    if (!c) return "the component is gone";
    Json fields = serialize::fieldsOf(*c);
    const std::string top = topField(pointer_);
    if (top.empty() || !fields.contains(top)) return fmt::format("no stored field \"{}\"", pointer_.to_string());
    try {
      if (!fields.contains(pointer_)) return fmt::format("no stored field \"{}\"", pointer_.to_string());
      fields[pointer_] = value;
    } catch (const Json::exception& e) {
      return e.what();
    }
    Json one = Json::object();
    one[top] = fields[top];
    std::vector<serialize::Issue> issues = serialize::setFields(*c, one);
    if (check && !issues.empty()) return issues.front().text();
    return {};
  }

 private:
  bool set(const Json& value) { return set(value, false).empty(); }
  Ref<Component> target_;
  Json::json_pointer pointer_;
  Json before_, after_;
  std::string label_;
};

// An object's local pose.
class SetPose final : public Command {
 public:
  struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
  };
  SetPose(Transform& t, Pose before, Pose after) : target_(&t), before_(before), after_(after) {
    label_ = fmt::format("{} pose", t.gameObject()->name());
  }
  bool apply() override { return set(after_); }
  bool revert() override { return set(before_); }
  std::string label() const override { return label_; }
  bool absorb(const Command& next) override {
    const auto* n = dynamic_cast<const SetPose*>(&next);
    if (!n || n->target_.get() != target_.get()) return false;
    after_ = n->after_;
    return true;
  }

 private:
  bool set(const Pose& p) {
    Transform* t = target_.get();
    if (!t) return false;
    t->setLocalPosition(p.position);
    t->setLocalRotation(p.rotation);
    t->setLocalScale(p.scale);
    return true;
  }
  Ref<Transform> target_;
  Pose before_, after_;
  std::string label_;
};

}  // namespace

bool History::setPose(Transform& transform, Vec3 position, Quat rotation, Vec3 scale) {
  const SetPose::Pose before{transform.localPosition(), transform.localRotation(), transform.localScale()};
  return push(std::make_unique<SetPose>(transform, before, SetPose::Pose{position, rotation, scale}));
}

bool History::push(std::unique_ptr<Command> command) {
  if (!command->apply()) return false;
  commands_.resize(done_);  // what could be redone is gone
  if (open_ && done_ > 0 && commands_[done_ - 1]->absorb(*command)) return true;
  commands_.push_back(std::move(command));
  done_ = commands_.size();
  open_ = true;
  return true;
}

Result<> History::setField(Component& component, std::string_view pointer, const Json& value) {
  Json::json_pointer p;
  try {
    p = Json::json_pointer(std::string(pointer));
  } catch (const Json::exception&) {
    return Error{fmt::format("\"{}\" is not a field pointer", pointer)};
  }
  if (!serialize::isStored(component)) return Error{"the component stores no fields"};
  const Json fields = serialize::fieldsOf(component);
  if (p.empty() || !fields.contains(p)) return Error{fmt::format("no stored field \"{}\"", pointer)};
  Json before = fields[p];
  // A value that does not read is refused: the component gets its old value back, nothing is recorded.
  auto command = std::make_unique<SetField>(component, p, std::move(before), value);
  if (std::string why = command->set(value, true); !why.empty()) {
    command->revert();
    return Error{why};
  }
  if (!push(std::move(command))) return Error{fmt::format("the edit of \"{}\" did not apply", pointer)};
  return {};  // push applied the same value again
}

bool History::undo() {
  open_ = false;
  while (done_ > 0) {
    if (commands_[--done_]->revert()) return true;
    commands_.erase(commands_.begin() + std::ptrdiff_t(done_));  // its target is gone
  }
  return false;
}

bool History::redo() {
  open_ = false;
  while (done_ < commands_.size()) {
    if (commands_[done_]->apply()) {
      ++done_;
      return true;
    }
    commands_.erase(commands_.begin() + std::ptrdiff_t(done_));
  }
  return false;
}

std::vector<std::string> History::undoLabels() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < done_; ++i) out.push_back(commands_[i]->label());
  return out;
}

void History::clear() {
  commands_.clear();
  done_ = 0;
  open_ = false;
}

History& history() {
  static History h;
  return h;
}

}  // namespace engine::authoring
