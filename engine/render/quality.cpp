/*
 * Holds the level table and passes reads and writes of the current level through to the current
 * runtime's Renderer, which stores just an index and a sample count.
 */
#include "engine/render/quality.h"

#include <algorithm>
#include <charconv>

#include "engine/render/renderer.h"

namespace engine::QualitySettings {

const std::vector<Level>& levels() {
  static const std::vector<Level> table = {
      {"Very Low", 0.5f, 0, 64}, {"Low", 0.75f, 0, 256}, {"Medium", 1, 0, 1024},
      {"High", 1, 0, 0},         {"Very High", 1, 2, 0}, {"Ultra", 1, 4, 0},
  };
  return table;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const Level& l : levels()) out.push_back(l.name);
  return out;
}

int level() { return render::Renderer::get().qualityLevel_; }
const Level& current() { return levels()[size_t(level())]; }

void setLevel(int index, bool applyExpensiveChanges) {
  auto& r = render::Renderer::get();
  // current() indexes the table unchecked and relies on this clamp: 9 is stored as 5, -2 as 0.
  r.qualityLevel_ = std::clamp(index, 0, int(levels().size()) - 1);
  if (applyExpensiveChanges) r.antiAliasing_ = levels()[size_t(r.qualityLevel_)].antiAliasing;
}

int antiAliasing() { return render::Renderer::get().antiAliasing_; }

Result<int> parseLevel(std::string_view text) {
  int v = -1;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character it can't use, so "3x" yields 3 and only the end check
  // rejects it; "6" and "-1" parse but fail the range test.
  if (!text.empty() && ec == std::errc() && p == text.data() + text.size() && v >= 0 && v < int(levels().size()))
    return v;
  return Error{"the quality level is a whole number from 0 to " + std::to_string(levels().size() - 1) + ", not '" +
               std::string(text) + "'"};
}

}  // namespace engine::QualitySettings
