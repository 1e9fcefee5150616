/*
 * Checks the event type through a journal: listeners push short marks into the shared vector
 * trace, a raise runs them, and the whole vector is compared, so a wrong order, a missing call and
 * an extra call all fail. The fixture empties trace before a test, and tests that raise repeatedly
 * also empty it themselves between raises. The cases move from plain adding and removing to
 * changes made by a listener in the middle of a raise, then to exceptions and the lifetime of
 * captured state.
 */
#include "engine/core/event.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Lives at namespace level because logA and logB are plain functions and cannot capture a journal.
std::vector<std::string> trace;
void logA(int v) { trace.push_back("fa" + std::to_string(v)); }
void logB(int v) { trace.push_back("fb" + std::to_string(v)); }

struct Listener {
  std::string name;
  void on(int v) { trace.push_back(name + std::to_string(v)); }
};

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override { trace.clear(); }
};

TEST_F(EventTest, ListenersRunInTheOrderAddedAndRemovalTakesTheLastMatchingRegistration) {
  engine::Event<int> e;
  Listener x{"x"}, y{"y"};
  e.add(&logA);
  e.add(&x, &Listener::on);
  // The lambda has no name to remove it by later, so its handle is kept.
  auto lambda = e.add([](int v) { trace.push_back("l" + std::to_string(v)); });
  e.add(&logA);  // the same function twice runs twice
  e.add(&y, &Listener::on);
  // Added without the ampersand but removed below as &logB; both spellings have to find the same
  // registration.
  e.add(logB);
  e.raise(1);
  EXPECT_EQ(trace, (std::vector<std::string>{"fa1", "x1", "l1", "fa1", "y1", "fb1"}));

  // The rows share one event and run in sequence, so each after list builds on the removals above
  // it and the rows cannot be reordered freely.
  struct Case {
    std::function<bool()> remove;
    bool removed;
    std::vector<std::string> after;
  };
  // The registrations start as fa, x, l, fa, y, fb. Removing logA takes the fourth, giving fa2,
  // x2, l2, y2, fb2; taking the first would give x2, l2, fa2, y2, fb2. A used handle, a repeated
  // object and method pair and a default handle return false and change nothing.
  const Case cases[] = {
      {[&] { return e.remove(&logA); }, true, {"fa2", "x2", "l2", "y2", "fb2"}},
      {[&] { return e.remove(lambda); }, true, {"fa2", "x2", "y2", "fb2"}},
      {[&] { return e.remove(lambda); }, false, {"fa2", "x2", "y2", "fb2"}},
      {[&] { return e.remove(&y, &Listener::on); }, true, {"fa2", "x2", "fb2"}},
      {[&] { return e.remove(&y, &Listener::on); }, false, {"fa2", "x2", "fb2"}},
      {[&] { return e.remove(engine::EventHandle{}); }, false, {"fa2", "x2", "fb2"}},
      {[&] { return e.remove(&logB); }, true, {"fa2", "x2"}},
  };
  for (const Case& c : cases) {
    trace.clear();
    EXPECT_EQ(c.remove(), c.removed);
    e.raise(2);
    EXPECT_EQ(trace, c.after);
  }
  // Six registrations less four successful removals leave the first logA and x.
  EXPECT_EQ(e.listenerCount(), 2u);
}

TEST_F(EventTest, ARaiseWithoutListenersDoesNothing) {
  engine::Event<const std::string&, bool> e;
  e.raise("x", true);
  EXPECT_TRUE(e.empty());
  EXPECT_FALSE(e.raising());
}

// The rule for changes made while the event is being raised: an added listener waits for the
// next raise, a removed one is not called from that moment on.
TEST_F(EventTest, ChangesDuringARaiseFollowOneRule) {
  // duringFirst runs inside b, the middle of three listeners, so a row can touch one already
  // called (h[0]), the running one (h[1]) or one still to come (h[2]).
  struct Case {
    const char* name;
    std::function<void(engine::Event<int>&, std::vector<engine::EventHandle>&)> duringFirst;
    std::vector<std::string> first, second;
  };
  auto say = [](std::string s) { return [s](int v) { trace.push_back(s + std::to_string(v)); }; };
  const Case cases[] = {
      {"an added listener waits for the next raise",
       [&](auto& e, auto&) { e.add(say("new")); },
       {"a1", "b1", "c1"},
       {"a2", "b2", "c2", "new2"}},
      {"a later listener removed is skipped at once",
       [](auto& e, auto& h) { e.remove(h[2]); },
       {"a1", "b1"},
       {"a2", "b2"}},
      {"an earlier listener removed is gone next time",
       [](auto& e, auto& h) { e.remove(h[0]); },
       {"a1", "b1", "c1"},
       {"b2", "c2"}},
      {"a listener removing itself", [](auto& e, auto& h) { e.remove(h[1]); }, {"a1", "b1", "c1"}, {"a2", "c2"}},
      {"an added listener removed again in the same raise",
       [&](auto& e, auto&) { e.remove(e.add(say("new"))); },
       {"a1", "b1", "c1"},
       {"a2", "b2", "c2"}},
      {"a clear stops the raise", [](auto& e, auto&) { e.clear(); }, {"a1", "b1"}, {}},
      {"a nested raise sees the live listeners only",
       [&](auto& e, auto&) {
         e.add(say("new"));
         trace.push_back("[");
         e.raise(9);  // reaches b again; its guard stops a second nesting
         trace.push_back("]");
       },
       {"a1", "b1", "[", "a9", "b9", "c9", "]", "c1"},
       {"a2", "b2", "c2", "new2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    engine::Event<int> e;
    std::vector<engine::EventHandle> h;
    bool once = true;
    h.push_back(e.add(say("a")));
    // Takes h by reference because it is still being filled here; all three handles are in it
    // before the first raise.
    h.push_back(e.add([&](int v) {
      trace.push_back("b" + std::to_string(v));
      if (once) {
        // Set before the call, because the nested row enters b again from inside duringFirst and
        // would otherwise recurse without end.
        once = false;
        c.duringFirst(e, h);
      }
    }));
    h.push_back(e.add(say("c")));
    e.raise(1);
    EXPECT_EQ(trace, c.first);
    EXPECT_FALSE(e.raising());
    trace.clear();
    e.raise(2);
    EXPECT_EQ(trace, c.second);
  }
}

// Listeners of one kind added together are called as one run (four at a time, then the rest);
// a removal from inside a run takes effect at once, also for a nested raise, and the runs
// follow removals and adds.
TEST_F(EventTest, ARunOfListenersOfOneKindFollowsChanges) {
  // Listener 0 removes listener 1 when it hears 1. In the nested row it then raises 9, so 0, 2, 3
  // and 4 hear 9 before the outer raise goes on with 2, 3 and 4.
  const struct {
    int listeners;
    bool nested;
    std::vector<std::string> heard;
  } cases[] = {
      {4, false, {"0:1", "2:1", "3:1"}},
      {3, false, {"0:1", "2:1"}},
      {5, true, {"0:1", "0:9", "2:9", "3:9", "4:9", "2:1", "3:1", "4:1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listeners);
    trace.clear();
    engine::Event<int> e;
    std::vector<engine::EventHandle> h;
    for (int i = 0; i < c.listeners; ++i)
      h.push_back(e.add([&e, &h, i, nested = c.nested](int v) {
        trace.push_back(std::to_string(i) + ":" + std::to_string(v));
        if (i > 0 || v != 1) return;
        e.remove(h[1]);
        if (nested) e.raise(9);
      }));
    e.raise(1);
    EXPECT_EQ(trace, c.heard);
  }
  engine::Event<int> e;
  std::vector<engine::EventHandle> h;
  for (int i = 0; i < 3; ++i)
    h.push_back(e.add([i](int v) { trace.push_back(std::to_string(i) + ":" + std::to_string(v)); }));
  // From here the changes fall between raises: 0, 1, 2 loses 2, gains fa twice, loses 1 and the
  // later fa, then gains l, which leaves 0, fa, l.
  e.remove(h[2]);  // the newest
  e.add(&logA);
  e.add(&logA);
  e.remove(h[1]);  // from the middle
  e.remove(&logA);
  e.add([](int v) { trace.push_back("l" + std::to_string(v)); });
  trace.clear();
  e.raise(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"0:2", "fa2", "l2"}));
}

TEST_F(EventTest, AListenersExceptionReachesTheRaiserAndKeepsTheEventConsistent) {
  engine::Event<int> e;
  engine::EventHandle first = e.add([](int) { trace.push_back("a"); });
  e.add([&](int) {
    e.remove(first);
    e.add([](int) { trace.push_back("late"); });
    throw std::runtime_error("listener failed");
  });
  e.add([](int) { trace.push_back("never"); });
  EXPECT_THROW(e.raise(1), std::runtime_error);
  EXPECT_EQ(trace, (std::vector<std::string>{"a"}));
  // The raising state has to be unwound together with the exception, or the event would still
  // report a raise that has ended.
  EXPECT_FALSE(e.raising());
  EXPECT_EQ(e.listenerCount(), 3u);  // the thrower, "never" and "late"; "a" is gone
}

TEST_F(EventTest, ACallableKeptOnTheHeapLivesUntilItsRaiseEnds) {
  auto token = std::make_shared<int>(7);
  std::weak_ptr<int> watch = token;
  {
    engine::Event<> e;
    // Captured by reference, since the handle is assigned only after add returns; the listener
    // reads it during the raise.
    engine::EventHandle self;
    std::string big(64, 'x');  // a capture that is not trivially copyable: kept on the heap
    self = e.add([&e, &self, token, big] {
      e.remove(self);
      trace.push_back(std::to_string(*token) + big.substr(0, 1));  // still alive after its removal
    });
    // Gives up the test's own share, so watch now depends on the copy held by the listener.
    token.reset();
    e.raise();
    e.raise();
    EXPECT_EQ(trace, (std::vector<std::string>{"7x"}));
    // Checked while e still exists: the capture must be released without waiting for the event's
    // destructor.
    EXPECT_TRUE(watch.expired());
    e.add([token = std::make_shared<int>(1)] {});  // released by the event's destructor (asan checks)
  }
}

}  // namespace
