// The graph loader on any text: a graph or an error naming the graph, never a crash; a graph
// that loads writes itself back as text that loads to the same text, and runs a few frames on an
// object without crashing or hanging (rings and self-raising hooks end their flows).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/core.h"
#include "engine/vscript/vscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::vscript::Graph::LoadResult r = engine::vscript::Graph::parse(text, "fuzz");
  if (!r) {
    if (r.error().rfind("fuzz: ", 0) != 0) std::abort();
    return 0;
  }
  const std::string once = (*r)->toText();
  engine::vscript::Graph::LoadResult again = engine::vscript::Graph::parse(once, "fuzz");
  if (!again || (*again)->toText() != once) std::abort();

  engine::log::setStderrEnabled(false);
  engine::Runtime rt;
  auto* graph = engine::GameObject::create("fuzz")->add<engine::vscript::GraphComponent>();
  if (!graph->setGraph(*r)) std::abort();  // a graph that parsed can run
  for (int frame = 0; frame < 3; ++frame) rt.frame(1.0 / 60);
  return 0;
}
