#pragma once
// The run report: a JSON object that `crankset --report json` prints at exit. Modules add their
// keys through providers, called once when the report is written.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine::report {

/// Registers (or replaces) the provider of one top-level key.
void provide(const std::string& key, std::function<nlohmann::json()> provider);
void remove(const std::string& key);
/// Calls every provider, in key order.
nlohmann::json build();

}  // namespace engine::report
