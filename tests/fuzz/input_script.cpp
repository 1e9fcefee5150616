// The input-script parser on any text: a script or a line-numbered error, never a crash; the
// error shows no raw control byte (it is printed on a terminal); and a script that parses writes
// itself back as text that parses to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto script = engine::input::Script::parse(text);
  std::istringstream in{std::string(text)};
  auto streamed = engine::input::Script::read(in);
  if (script.ok() != streamed.ok() || script.error() != streamed.error()) std::abort();
  if (!script) {
    if (script.error().rfind("line ", 0) != 0) std::abort();
    for (const char c : script.error())
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    return 0;
  }
  const std::string once = script->toText();
  auto again = engine::input::Script::parse(once);
  if (!again || again->toText() != once) std::abort();
  return 0;
}
