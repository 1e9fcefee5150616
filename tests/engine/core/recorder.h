/*
 * Turns a component's lifecycle into text a test can search: the hook overrides go through note(),
 * which appends "who.hook" to the Journal. The recorder only points at its journal, so the journal
 * has to outlive it.
 */
#pragma once
// A component that writes every hook it receives to a shared journal.
#include <string>
#include <vector>

#include "engine/core/core.h"

// Declare a journal before the Runtime: the runtime's teardown still writes to it.
struct Journal {
  std::vector<std::string> lines;
  void add(const std::string& who, const char* what) { lines.push_back(who + "." + what); }
  bool has(const std::string& line) const {
    for (auto& l : lines)
      if (l == line) return true;
    return false;
  }
  // Gives the first match, so comparing two indexes checks order. An absent line gives -1, which
  // sorts before real entries; check has() first.
  int index(const std::string& line) const {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == line) return int(i);
    return -1;
  }
  int count(const std::string& line) const {
    int n = 0;
    for (auto& l : lines) n += l == line;
    return n;
  }
};

class Recorder : public engine::Component {
 public:
  Journal* journal = nullptr;
  std::string who;
  Recorder() = default;
  Recorder(Journal* j, std::string name) : journal(j), who(std::move(name)) {}

 protected:
  void onWake() override { note("wake"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void onStart() override { note("start"); }
  void onUpdate() override { note("update"); }
  void onLateUpdate() override { note("late"); }
  void onPhysicsStep() override { note("physics"); }
  void onDestroy() override { note("destroy"); }

 private:
  void note(const char* what) {
    // A default-made recorder has no journal; its hooks leave no line until one is set.
    if (journal) journal->add(who, what);
  }
};
