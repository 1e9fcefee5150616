/*
 * Checks that classes, members and enumerators registered by macro can be looked up by name,
 * created and listed at run time. The sample types register themselves at namespace scope, so the
 * tests make no registration calls of their own. A class is keyed by its simple name together with
 * a module, and its qualified name must not depend on the compiler's spelling.
 */
#include "engine/core/type_registry.h"

#include <gtest/gtest.h>

#include "engine/core/transform.h"

namespace registry_test {

struct Shape {
  // Square objects are handled through Shape pointers, and deleting one that way needs a virtual
  // destructor.
  virtual ~Shape() = default;
  virtual int corners() const = 0;
};
struct Square : Shape {
  int corners() const override { return 4; }
  float side = 1;
  float area() const { return side * side; }
};
CRANKSET_REGISTER_CLASS_AS(Square, Shape, "com.pelmar");
// Lists a field and a method but leaves out corners, which the member name test relies on to
// provoke its exception.
CRANKSET_REGISTER_MEMBERS(Square, side, area);

// The same simple name in another module.
namespace other {
struct Square {};
CRANKSET_REGISTER_CLASS(Square, "com.pelmar.tools");
}  // namespace other

struct Abstract {
  virtual ~Abstract() = default;
  virtual void f() = 0;
};
CRANKSET_REGISTER_CLASS(Abstract, "com.pelmar");

// Run = 4 makes Jump 5, so the values differ from the positions 0, 1 and 2 and a mix-up of the two
// would show.
enum class Mode { Idle, Run = 4, Jump };
CRANKSET_REGISTER_ENUM(Mode, Idle, Run, Jump);

namespace {
struct Hidden {};  // in an anonymous namespace: GCC and clang spell its name differently
CRANKSET_REGISTER_CLASS(Hidden, "com.pelmar");
}  // namespace

}  // namespace registry_test

namespace engine::types {
namespace {

using namespace registry_test;

TEST(TypeRegistry, ClassesAreFoundBySimpleNameWithinTheirModuleAndMadeAsTheirBase) {
  auto found = find("Square", "com.pelmar");
  // Exactly one match although two classes named Square are registered: the other belongs to a
  // different module.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->qualifiedName, "registry_test::Square");
  auto shape = create<Shape>(*found[0]);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->corners(), 4);
  EXPECT_FALSE(create<Square>(*found[0])) << "made only as what it was registered as";

  ASSERT_EQ(find("Square", "com.pelmar.tools").size(), 1u);
  // Compares pointers: find and of must lead to the same ClassInfo, not to equal copies.
  EXPECT_EQ(find("Square", "com.pelmar.tools")[0], of<other::Square>());
  EXPECT_TRUE(find("Square", kMainModule).empty());
  EXPECT_TRUE(find("Circle", "com.pelmar").empty());
  EXPECT_TRUE(hasModule("com.pelmar"));
  EXPECT_FALSE(hasModule("com.nobody"));
}

TEST(TypeRegistry, QualifiedNamesKeepTheEnginesOwnNamespace) {
  EXPECT_EQ(engine::qualifiedTypeName<engine::Transform>(), "engine::Transform");
  EXPECT_EQ(engine::qualifiedTypeName<registry_test::Square>(), "registry_test::Square");
  EXPECT_EQ(engine::simpleTypeName<engine::Transform>(), "Transform");
}

// Both compiler spellings of an anonymous namespace are dropped wherever they occur, even inside
// template arguments, while an ordinary namespace such as Pelmar stays.
TEST(TypeRegistry, AClassInAnAnonymousNamespaceHasTheSameNameUnderEveryCompiler) {
  EXPECT_EQ(of<registry_test::Hidden>()->qualifiedName, "registry_test::Hidden");
  for (auto [spelt, portable] : {std::pair{"{anonymous}::Spin", "Spin"},
                                 {"(anonymous namespace)::Spin", "Spin"},
                                 {"a::{anonymous}::b::(anonymous namespace)::C<{anonymous}::D>", "a::b::C<D>"},
                                 {"Pelmar::Spin", "Pelmar::Spin"}})
    EXPECT_EQ(engine::portableName(spelt), portable) << spelt;
}

TEST(TypeRegistry, AnAbstractClassIsKnownButCannotBeMade) {
  const ClassInfo* info = of<Abstract>();
  ASSERT_TRUE(info);
  // Registering an abstract class compiles and gives a ClassInfo; creating from it yields an empty
  // result.
  EXPECT_FALSE(create<Abstract>(*info));
}

TEST(TypeRegistry, EnumerationsKeepTheirDeclaredNamesAndValues) {
  EXPECT_EQ(enumNames<Mode>(), (std::vector<std::string>{"Idle", "Run", "Jump"}));
  EXPECT_EQ(enumValues<Mode>(), (std::vector<Mode>{Mode::Idle, Mode::Run, Mode::Jump}));
  EXPECT_EQ(enumName(Mode::Jump), "Jump");
  EXPECT_EQ(enumParse<Mode>("Run"), Mode::Run);
  EXPECT_FALSE(enumParse<Mode>("Fly"));
}

TEST(TypeRegistry, MemberNamesComeFromTheMemberPointer) {
  EXPECT_EQ(memberName(&Square::side), "side");
  EXPECT_EQ(memberName(&Square::area), "area");
  EXPECT_EQ(memberNames<Square>(), (std::vector<std::string>{"side", "area"}));
  // An unregistered member throws instead of giving an empty name.
  EXPECT_THROW(memberName(&Square::corners), std::invalid_argument);
}

}  // namespace
}  // namespace engine::types
