// The input-script parser on any text: a script or a line-numbered error, never a crash, and a
// script that parses writes itself back as text that parses to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = engine::input::Script::parse(text, &error);
  std::istringstream in{std::string(text)};
  std::string streamError;
  auto streamed = engine::input::Script::read(in, &streamError);
  if (script.has_value() != streamed.has_value() || error != streamError) std::abort();
  if (!script) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  const std::string once = script->toText();
  auto again = engine::input::Script::parse(once, &error);
  if (!again || again->toText() != once) std::abort();
  return 0;
}
