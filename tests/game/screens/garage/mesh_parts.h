#pragma once
// The shapes of a procedural mesh: vertices joined through shared triangles.
#include <numeric>
#include <vector>

#include "engine/render/mesh.h"

namespace gametest {

/// For every vertex of `mesh`, one representative vertex of the shape it belongs to.
inline std::vector<uint32_t> shapeOfEachVertex(const engine::Mesh& mesh) {
  const auto& idx = mesh.indices();
  std::vector<uint32_t> root(mesh.vertexCount());
  std::iota(root.begin(), root.end(), 0u);
  auto find = [&](uint32_t v) {
    while (root[v] != v) v = root[v] = root[root[v]];
    return v;
  };
  for (size_t t = 0; t < idx.size(); t += 3)
    for (int k = 1; k < 3; ++k) root[find(idx[t + k])] = find(idx[t]);
  for (uint32_t v = 0; v < root.size(); ++v) root[v] = find(v);
  return root;
}

}  // namespace gametest
