#pragma once
// Quality levels: a fixed table of named levels, lowest first, each saying what the renderer
// spends. The current level belongs to the current runtime and starts at kDefaultLevel, which
// draws exactly as the renderer does without levels (full resolution, no multisampling, no
// particle budget). `--quality N` picks the level on the command line.
//
//   level  name         render scale  multisampling  particle budget (per system)
//   0      "Very Low"   0.5           none           64
//   1      "Low"        0.75          none           256
//   2      "Medium"     1             none           1024
//   3      "High"       1             none           unlimited        (default)
//   4      "Very High"  1             2 samples      unlimited
//   5      "Ultra"      1             4 samples      unlimited
//
// Render scale: cameras drawing to the screen draw into a frame of that fraction of the screen's
// pixels, stretched over the screen before the UI is drawn at full resolution. Multisampling is
// the "expensive change": it takes effect only when a level is set with expensive changes
// applied (the GL backend then reallocates its frame). The particle budget caps each particle
// system's live particles below its own maximum. All of it applies from the next frame drawn.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace engine::QualitySettings {

struct Level {
  std::string name;
  float renderScale = 1;   // 0 < scale <= 1
  int antiAliasing = 0;    // multisampling samples; 0 = none
  int particleBudget = 0;  // most live particles per system; 0 = no budget
};

inline constexpr int kDefaultLevel = 3;

/// The table above, lowest first.
const std::vector<Level>& levels();
/// The levels' names, lowest first.
std::vector<std::string> names();
/// The current level's index.
int level();
const Level& current();
/// Sets the level (clamped into the table). Without `applyExpensiveChanges` the multisampling
/// stays as it was until a later set applies it.
void setLevel(int index, bool applyExpensiveChanges = true);
/// The multisampling in force (the current level's, once applied).
int antiAliasing();
/// Reads a level index ("0" to the last level); an error for any other text.
Result<int> parseLevel(std::string_view text);

}  // namespace engine::QualitySettings
