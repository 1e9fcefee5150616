/*
 * Keeps a sorted map of named callbacks and calls them to fill one JSON object when build() runs.
 */
#include "engine/core/report.h"

#include <map>

namespace engine::report {

static std::map<std::string, std::function<nlohmann::json()>>& providers() {
  // Made on first use, so a static initializer in another file can call provide() before main.
  static std::map<std::string, std::function<nlohmann::json()>> p;
  return p;
}

void provide(const std::string& key, std::function<nlohmann::json()> provider) {
  providers()[key] = std::move(provider);
}
void remove(const std::string& key) { providers().erase(key); }

nlohmann::json build() {
  nlohmann::json out = nlohmann::json::object();
  for (auto& [key, fn] : providers()) out[key] = fn();
  return out;
}

std::string text(const nlohmann::json& report) {
  return report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace engine::report
