// The graph loader on any text: a graph or an error naming the graph, never a crash; a graph
// that loads writes itself back as text that loads to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/vscript/vscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::vscript::Graph::LoadResult r = engine::vscript::Graph::parse(text, "fuzz");
  if (!r) {
    if (r.error.rfind("fuzz: ", 0) != 0) std::abort();
    return 0;
  }
  const std::string once = r.graph->toText();
  engine::vscript::Graph::LoadResult again = engine::vscript::Graph::parse(once, "fuzz");
  if (!again || again.graph->toText() != once) std::abort();
  return 0;
}
