/*
 * Checks the lifetime and bounds rules of `NativeArray`, a handle to memory that must be disposed
 * by hand. Copies of a handle share one allocation, so disposing through one of them invalidates
 * the others. The global allocation count shows when memory is really taken and given back.
 */
#include <gtest/gtest.h>

#include "engine/jobs/jobs.h"

using namespace engine;

namespace {

TEST(NativeArray, IsClearedOnAllocationAndCopiesToAndFromOrdinaryArrays) {
  NativeArray<Vec3> a(5, Allocator::Temp);
  for (size_t i = 0; i < a.length(); ++i) EXPECT_EQ(a[i], Vec3(0));
  std::vector<Vec3> src{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 1}, {1, 1, 1}};
  a.copyFrom(src);
  EXPECT_EQ(a.toVector(), src);
  std::vector<Vec3> out(5);
  a.copyTo(out);
  EXPECT_EQ(out, src);
  NativeArray<int> b(std::vector<int>{4, 5}, Allocator::Persistent);
  EXPECT_EQ(b.allocator(), Allocator::Persistent);
  EXPECT_EQ(b[1], 5);
  a.dispose();
  b.dispose();
}

TEST(NativeArray, MisuseIsAClearErrorNeverACrash) {
  // Later counts are compared with this starting value, so arrays alive elsewhere do not disturb
  // the checks.
  const size_t before = nativeAllocationCount();
  NativeArray<float> a(3, Allocator::Temp);
  NativeArray<float> copy = a;  // job records hold copies of the handle
  // Two handles but one more allocation: copying the handle does not copy the elements.
  EXPECT_EQ(nativeAllocationCount(), before + 1);
  EXPECT_THROW(a[3], JobError);
  // Four elements against an array of three: both copy directions demand equal lengths.
  std::vector<float> wrong(4);
  EXPECT_THROW(a.copyFrom(wrong), JobError);
  EXPECT_THROW(a.copyTo(wrong), JobError);
  a.dispose();
  EXPECT_EQ(nativeAllocationCount(), before);
  EXPECT_FALSE(copy.isCreated());
  struct Case {
    const char* what;
    std::function<void()> misuse;
    const char* message;
  };
  NativeArray<float> never;
  const Case cases[] = {
      {"read after dispose", [&] { (void)copy[0]; }, "used after dispose"},
      {"length after dispose", [&] { (void)a.length(); }, "used after dispose"},
      {"double dispose", [&] { a.dispose(); }, "disposed twice"},
      {"dispose of a copy", [&] { copy.dispose(); }, "disposed twice"},
      {"never created", [&] { (void)never[0]; }, "before it was created"},
      {"dispose never created", [&] { never.dispose(); }, "never created"},
  };
  // Reaching the line after the call means nothing was thrown, which counts as a failure. An
  // exception of another type is not caught here.
  for (const Case& c : cases) {
    try {
      c.misuse();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const JobError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // A new array in the same slot does not revive the old handles.
  NativeArray<float> reused(3, Allocator::Temp);
  EXPECT_FALSE(copy.isCreated());
  EXPECT_THROW((void)copy[0], JobError);
  reused.dispose();
}

TEST(NativeArray, AViewWorksOnTheCallersMemoryWithoutOwningIt) {
  const size_t before = nativeAllocationCount();
  std::vector<int> mine{1, 2, 3};
  NativeArray<int> v = NativeArray<int>::view(std::span<int>(mine));
  EXPECT_EQ(v.length(), 3u);
  v[1] = 20;
  EXPECT_EQ(mine[1], 20) << "writes land in the caller's memory";
  v.dispose();
  EXPECT_FALSE(v.isCreated());
  // Neither making nor disposing a view changes the allocation count.
  EXPECT_EQ(nativeAllocationCount(), before);
  EXPECT_EQ(mine, (std::vector<int>{1, 20, 3})) << "dispose leaves the memory to its owner";
  EXPECT_THROW(v[0], JobError);
}

}  // namespace
