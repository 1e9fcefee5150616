#pragma once
// The run report: a JSON object that `crankset --report json` prints at exit. Modules add their
// keys through providers, called once when the report is written.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace engine::report {

/// Registers (or replaces) the provider of one top-level key.
void provide(const std::string& key, std::function<nlohmann::json()> provider);
void remove(const std::string& key);
/// Calls every provider, in key order.
nlohmann::json build();
/// The report as one line of JSON. Text in it may come from stored data (any bytes): invalid
/// UTF-8 is replaced by U+FFFD, never a reason to fail.
std::string text(const nlohmann::json& report);

}  // namespace engine::report
