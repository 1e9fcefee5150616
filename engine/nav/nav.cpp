/*
 * Bakes walkable navigation meshes from triangle soup with Recast, answers point and path queries
 * on them with Detour, and moves agents over the scene's mesh with a Detour crowd. A bake gathers
 * the scene's enabled sources in world space, cuts the grid into tiles, bakes the tiles on worker
 * threads and then joins them into one mesh on the calling thread. The result sits in one service
 * together with the crowd and the list of agents. The crowd points into the mesh, so whoever
 * replaces the mesh must rebuild the crowd at once. Each frame the service steps the crowd and
 * copies positions, velocities and corners back to the agents.
 */
#include "engine/nav/nav.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "engine/core/core.h"
#include "engine/jobs/jobs.h"

namespace engine {

namespace {

// Size of the polygon and corner buffers calculatePath() keeps on the stack. A route through more
// polygons is cut off there and comes back as partial.
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCrowdAgents = 256;

// Area n is bit n of the mask, and Detour's polygon flags have 16 bits, so only areas 0 to 15 can
// be selected. A mask of -1 gives 0xffff, every flag.
unsigned short includeFlags(int areaMask) { return static_cast<unsigned short>(areaMask & 0xffff); }

// Detour lets a polygon through when it shares at least one include flag and no exclude flag. With
// nothing excluded, the mask alone decides, and a mask of 0 matches no polygon.
dtQueryFilter filterFor(int areaMask) {
  dtQueryFilter f;
  f.setIncludeFlags(includeFlags(areaMask));
  f.setExcludeFlags(0);
  return f;
}

int maskOfFlags(unsigned short flags) { return flags; }

}  // namespace

// Starting at 1 keeps the loop empty for a path of no corners or one, so both have length 0.
float NavMeshPath::length() const {
  float sum = 0;
  for (size_t i = 1; i < corners.size(); ++i) sum += glm::distance(corners[i - 1], corners[i]);
  return sum;
}

// ---- baked data and queries -------------------------------------------------------------

struct NavMeshData::Impl {
  // The query works on this mesh, and the service's crowd is set up with the same pointer.
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  NavBuildSettings settings;
  std::string error;
  int polygons = 0;
  // Const methods change this state and the area table below, so calls to randomPoint() on one
  // object must not overlap between threads.
  mutable uint32_t random = 0x9e3779b9u;  // xorshift32 state for random points
  // The ground polygons an area mask lets through, with their areas summed up in order, so a
  // random point finds its polygon by a binary search (built for the last mask asked for).
  struct AreaTable {
    int mask = 0;
    bool built = false;
    std::vector<float> cumulative;  // area of polygons [0, i]
    std::vector<dtPolyRef> polys;
  };
  mutable AreaTable areas;

  // The query refers to the mesh, so it is freed first. Both are null until build() makes them.
  ~Impl() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }
  // Dropping the low 8 bits leaves 24, which a float holds exactly. The largest result is 16777215
  // / 16777216, so 1 itself never comes out.
  float nextRandom() const {
    random ^= random << 13;
    random ^= random >> 17;
    random ^= random << 5;
    return static_cast<float>(random >> 8) / 16777216.0f;  // [0, 1)
  }
};

NavMeshData::NavMeshData() : impl_(std::make_unique<Impl>()) {}
// Impl is complete only in this file, so the destructor and the moves that may delete one are
// defined here.
NavMeshData::~NavMeshData() = default;
NavMeshData::NavMeshData(NavMeshData&&) noexcept = default;
NavMeshData& NavMeshData::operator=(NavMeshData&&) noexcept = default;

// A moved-from object has no impl_ and counts as empty. build() makes the query last, so a build
// that stopped earlier is empty too, even if it already holds a mesh.
bool NavMeshData::empty() const { return !impl_ || !impl_->query; }
// Reads impl_ unchecked, as settings() does, so neither may be called on a moved-from object.
const std::string& NavMeshData::error() const { return impl_->error; }
int NavMeshData::polygonCount() const { return impl_ ? impl_->polygons : 0; }
const NavBuildSettings& NavMeshData::settings() const { return impl_->settings; }

namespace {

// One tile's bake: Recast from its triangles to polygons with their detail, on any thread
// (every tile has its own context and scratch; the inputs are shared read-only).
struct TileBake {
  // Borrowed from build()'s caller, like the solids. build() waits for all tiles before it
  // returns, so the pointers outlast the jobs.
  const float* verts = nullptr;
  int nverts = 0;
  std::span<const NavSolidBox> solids;
  rcConfig cfg{};  // the tile's grid, border included
  int tileX = 0, tileY = 0;
  // They index the shared vertex array, not one of the tile's own, so a triangle that touches
  // several tiles costs only its indices in each.
  std::vector<int> triangles;  // three indices each
  // One per triangle, in the order of triangles. RC_NULL_AREA marks a triangle that is only an
  // obstacle.
  std::vector<unsigned char> areas;
  // Out: the tile's polygons and their detail (empty when nothing walkable is in it).
  std::unique_ptr<rcPolyMesh, void (*)(rcPolyMesh*)> pmesh{rcAllocPolyMesh(), rcFreePolyMesh};
  std::unique_ptr<rcPolyMeshDetail, void (*)(rcPolyMeshDetail*)> dmesh{rcAllocPolyMeshDetail(), rcFreePolyMeshDetail};
  std::string error;

  void run();
  // Returns false so that a step can record its reason and leave bake() in one statement.
  bool fail(std::string why) {
    error = std::move(why);
    return false;
  }
  bool bake();
};

// Running out of memory becomes an error string like the other failures instead of an exception
// leaving the job. build() reads the string once the jobs are done.
void TileBake::run() {
  try {
    bake();
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
}

// Recast's stages in their fixed order, each reading what the one before wrote: triangles and
// boxes to a solid heightfield, its open space to a compact one, then regions, contours, polygons
// and their height detail. Only the last two results outlive the call.
bool TileBake::bake() {
  rcContext ctx(false);
  // Frees the intermediate grids on each way out, the early returns included.
  struct Scratch {
    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* chf = rcAllocCompactHeightfield();
    rcContourSet* cset = rcAllocContourSet();
    ~Scratch() {
      rcFreeHeightField(solid);
      rcFreeCompactHeightfield(chf);
      rcFreeContourSet(cset);
    }
  } w;
  if (!pmesh || !dmesh || !w.solid || !w.chf || !w.cset) return fail("out of memory");
  if (!rcCreateHeightfield(&ctx, *w.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return fail("the heightfield could not be made (area too large?)");
  const int ntris = static_cast<int>(triangles.size() / 3);
  if (ntris > 0 &&
      !rcRasterizeTriangles(&ctx, verts, nverts, triangles.data(), areas.data(), ntris, *w.solid, cfg.walkableClimb))
    return fail("rasterising failed");
  // Fill solid boxes column by column, so their insides hold no floor; the top stays walkable
  // because merging keeps the walkable area of the top span.
  for (const NavSolidBox& b : solids) {
    // The box may be turned, so its extents hold only in its own space. The inverse needs a
    // transform without a zero scale.
    Mat4 inv = glm::inverse(b.localToWorld);
    // World bounds from all eight corners. They only limit which columns are looked at; the test
    // on each column's centre decides.
    Vec3 lo(1e30f), hi(-1e30f);
    for (int c = 0; c < 8; ++c) {
      Vec3 corner((c & 1) ? b.halfSize.x : -b.halfSize.x, (c & 2) ? b.halfSize.y : -b.halfSize.y,
                  (c & 4) ? b.halfSize.z : -b.halfSize.z);
      Vec3 world = transformPoint(b.localToWorld, corner);
      lo = glm::min(lo, world);
      hi = glm::max(hi, world);
    }
    // Columns from the box's bounds, clamped to this tile's grid (floor, so a box left of the
    // tile stays left of it).
    int x0 = std::max(0, static_cast<int>(std::floor((lo.x - cfg.bmin[0]) / cfg.cs))),
        x1 = std::min(cfg.width - 1, static_cast<int>(std::floor((hi.x - cfg.bmin[0]) / cfg.cs)));
    // Same as for x. A box ending 0.3 cells before the tile floors to -1, below the start of 0, so
    // the loop has no columns. A plain cast would round -0.3 to 0 and fill the tile's first row.
    int z0 = std::max(0, static_cast<int>(std::floor((lo.z - cfg.bmin[2]) / cfg.cs))),
        z1 = std::min(cfg.height - 1, static_cast<int>(std::floor((hi.z - cfg.bmin[2]) / cfg.cs)));
    int y0 = std::max(0, static_cast<int>(std::floor((lo.y - cfg.bmin[1]) / cfg.ch)));
    // The fill stops one cell short of the cell the top lies in, leaving the surface to the
    // rasterised top face. With cells 0.25 high, a box from 0 to 2 above the grid's floor fills 0
    // to 7 instead of 8. A box thinner than a cell still gets one: 0 to 0.1 gives max(1, -1) = 1.
    int y1 = std::max(y0 + 1, static_cast<int>(std::floor((hi.y - cfg.bmin[1]) / cfg.ch)) - 1);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) {
        Vec3 centre(cfg.bmin[0] + (x + 0.5f) * cfg.cs, 0.5f * (lo.y + hi.y), cfg.bmin[2] + (z + 0.5f) * cfg.cs);
        Vec3 local = transformPoint(inv, centre);
        // A column belongs to the box when its centre does, so a box turned about the vertical
        // fills its own footprint and not the larger square of its bounds.
        if (std::abs(local.x) > b.halfSize.x || std::abs(local.z) > b.halfSize.z) continue;
        rcAddSpan(&ctx, *w.solid, x, z, static_cast<unsigned short>(y0), static_cast<unsigned short>(y1), RC_NULL_AREA,
                  cfg.walkableClimb);
      }
  }
  // The filters change which spans count as walkable, and compacting keeps only walkable spans, so
  // they must run first. The first opens low obstacles an agent can step onto, the second closes
  // ledges, the third closes places without headroom.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *w.solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *w.solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *w.solid);
  if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *w.solid, *w.chf))
    return fail("compacting failed");
  // Pulls the walkable area back from walls and edges by the agent's radius. Paths can then treat
  // the agent as a point, which is why the radius is not asked for again in the queries.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *w.chf)) return fail("eroding failed");
  // The regions are grown from this distance field, so it has to come before them and after the
  // erosion that changes the area's outline.
  if (!rcBuildDistanceField(&ctx, *w.chf)) return fail("distance field failed");
  if (!rcBuildRegions(&ctx, *w.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return fail("regions failed");
  if (!rcBuildContours(&ctx, *w.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *w.cset))
    return fail("contours failed");
  if (!rcBuildPolyMesh(&ctx, *w.cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygon mesh failed");
  if (!rcBuildPolyMeshDetail(&ctx, *pmesh, *w.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
    return fail("detail mesh failed");
  for (int i = 0; i < pmesh->npolys; ++i) {
    // Recast marks walkable polygons with its own area id; ours is 0, selected by mask bit 0.
    pmesh->areas[i] = static_cast<unsigned char>(kWalkableArea);
    // Queries select by these flags and not by the area id. A polygon left with no flag would be
    // in the mesh but no mask could find it.
    pmesh->flags[i] = static_cast<unsigned short>(1u << kWalkableArea);
  }
  return true;
}

}  // namespace

// Checks the input, turns the settings into cells, hands triangles to tiles, bakes the tiles in
// parallel and adds them to a Detour mesh one by one. On failure it returns false and error() has
// the reason; what the object held before is gone either way.
bool NavMeshData::build(std::span<const Vec3> vertices, std::span<const int> indices,
                        std::span<const int> triangleAreas, const NavBuildSettings& s,
                        std::span<const NavSolidBox> solids) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  *impl_ = Impl{};
  Impl& m = *impl_;
  m.settings = s;
  auto fail = [&](std::string why) {
    m.error = std::move(why);
    return false;
  };
  const int nverts = static_cast<int>(vertices.size());
  const int ntris = static_cast<int>(indices.size() / 3);
  if (indices.size() % 3 != 0) return fail("index count is not a multiple of 3");
  if (ntris == 0) return fail("no triangles");
  if (!triangleAreas.empty() && triangleAreas.size() != static_cast<size_t>(ntris))
    return fail("one area per triangle is needed");
  // The indices are used as raw offsets into the vertices from here on, on worker threads too, so
  // this is the one place a bad index is caught. NavMesh::bake() passes -1 on purpose to end up
  // here.
  for (int i : indices)
    if (i < 0 || i >= nverts) return fail("index " + std::to_string(i) + " out of range");
  if (s.cellSize <= 0 || s.cellHeight <= 0 || s.agentHeight <= 0 || s.agentRadius < 0 || s.maxVertsPerPoly < 3 ||
      s.maxVertsPerPoly > DT_VERTS_PER_POLYGON || s.tileSize < 0)
    return fail("bad build settings");

  // Reads the vertices as packed triples of floats. There is a first one: at least one triangle
  // exists and its indices were all found in range.
  const float* verts = &vertices[0].x;
  rcContext ctx(false);
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentSlope;
  // Metres to cells; the small slack keeps 2.0 / 0.2 at 10 cells despite float rounding.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight - 1e-3f));
  // Climb rounds down while height and radius round up, so the grid never promises more than the
  // agent can do. With cells of 0.2, a climb of 0.5 becomes 2 cells and a radius of 0.5 becomes 3.
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight + 1e-3f));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize - 1e-3f));
  cfg.maxEdgeLen = static_cast<int>(std::lround(s.maxEdgeLength / s.cellSize));
  cfg.maxSimplificationError = s.maxSimplificationError;
  // The settings give the side of a square in cells and Recast wants an area: 8 becomes 64 cells.
  cfg.minRegionArea = static_cast<int>(s.minRegionArea * s.minRegionArea);
  cfg.mergeRegionArea = static_cast<int>(s.mergeRegionArea * s.mergeRegionArea);
  cfg.maxVertsPerPoly = s.maxVertsPerPoly;
  // A distance of 0 turns the extra height samples off, so settings below 0.9 cells do that
  // instead of sampling very densely.
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0 : s.cellSize * s.detailSampleDistance;
  cfg.detailSampleMaxError = s.cellHeight * s.detailSampleMaxError;
  rcCalcBounds(verts, nverts, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  // Walkable by slope; geometry of other areas is rasterised as obstacles only.
  std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
  // Sets only the triangles flat enough to walk on; the others keep the 0 they start with, which
  // is Recast's null area.
  rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, indices.data(), ntris, areas.data());
  if (!triangleAreas.empty())
    for (int t = 0; t < ntris; ++t)
      if (triangleAreas[static_cast<size_t>(t)] != kWalkableArea) areas[static_cast<size_t>(t)] = RC_NULL_AREA;

  // The grid in square tiles of tileSize cells, each baked with a border of cells beyond its
  // edges (so erosion and regions see the neighbours' geometry); a grid that fits in one tile
  // is baked whole, without a border.
  const bool tiled = s.tileSize > 0 && (cfg.width > s.tileSize || cfg.height > s.tileSize);
  // An untiled grid is one tile as long as the longer side, so the tile sizes given to Detour
  // cover it in both directions.
  const int tileCells = tiled ? s.tileSize : std::max(cfg.width, cfg.height);
  // Rounds up so that a part tile at the end is kept: 300 cells in tiles of 128 give (300 + 127) /
  // 128 = 3.
  const int tilesX = tiled ? (cfg.width + tileCells - 1) / tileCells : 1;
  const int tilesY = tiled ? (cfg.height + tileCells - 1) / tileCells : 1;
  // Erosion eats walkableRadius cells in from the border's outer edge, and the 3 more keep that
  // edge's effects away from the tile itself.
  const int border = tiled ? cfg.walkableRadius + 3 : 0;
  const float tileWorld = float(tileCells) * cfg.cs, borderWorld = float(border) * cfg.cs;
  std::vector<TileBake> tiles(static_cast<size_t>(tilesX) * static_cast<size_t>(tilesY));
  for (int ty = 0; ty < tilesY; ++ty)
    for (int tx = 0; tx < tilesX; ++tx) {
      TileBake& t = tiles[static_cast<size_t>(ty * tilesX + tx)];
      t.verts = verts;
      t.nverts = nverts;
      t.solids = solids;
      t.tileX = tx;
      t.tileY = ty;
      t.cfg = cfg;
      if (tiled) {
        t.cfg.tileSize = tileCells;
        t.cfg.borderSize = border;
        t.cfg.width = t.cfg.height = tileCells + 2 * border;
        // With cells of 0.25, tiles of 64 and a border of 5, a tile is 16 wide and the border
        // 1.25. Tile 1 then runs from 14.75 to 33.25 past the origin, which is 18.5 or the 74
        // cells set above. Height is not tiled, so all tiles keep the same floor and their edges
        // line up.
        t.cfg.bmin[0] = cfg.bmin[0] + float(tx) * tileWorld - borderWorld;
        t.cfg.bmin[2] = cfg.bmin[2] + float(ty) * tileWorld - borderWorld;
        t.cfg.bmax[0] = cfg.bmin[0] + float(tx + 1) * tileWorld + borderWorld;
        t.cfg.bmax[2] = cfg.bmin[2] + float(ty + 1) * tileWorld + borderWorld;
      }
    }
  // Each triangle goes to the tiles its bounds overlap (borders included).
  for (int tri = 0; tri < ntris; ++tri) {
    const int* v = &indices[static_cast<size_t>(tri) * 3];
    float lo[2] = {verts[v[0] * 3], verts[v[0] * 3 + 2]}, hi[2] = {lo[0], lo[1]};
    for (int k = 1; k < 3; ++k) {
      lo[0] = std::min(lo[0], verts[v[k] * 3]);
      hi[0] = std::max(hi[0], verts[v[k] * 3]);
      lo[1] = std::min(lo[1], verts[v[k] * 3 + 2]);
      hi[1] = std::max(hi[1], verts[v[k] * 3 + 2]);
    }
    auto tileRange = [&](float a, float b, int count, float origin, int& first, int& last) {
      // With tiles 16 wide and a border of 1.25, a triangle from 15 to 15.5 gives floor(13.75 /
      // 16) = 0 and floor(16.75 / 16) = 1. It goes to tile 1 as well, whose border it lies in. The
      // clamp keeps triangles on the grid's outer edge in a tile that exists.
      first = std::clamp(static_cast<int>(std::floor((a - origin - borderWorld) / tileWorld)), 0, count - 1);
      last = std::clamp(static_cast<int>(std::floor((b - origin + borderWorld) / tileWorld)), 0, count - 1);
    };
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (tiled) {
      tileRange(lo[0], hi[0], tilesX, cfg.bmin[0], x0, x1);
      tileRange(lo[1], hi[1], tilesY, cfg.bmin[2], y0, y1);
    }
    for (int ty = y0; ty <= y1; ++ty)
      for (int tx = x0; tx <= x1; ++tx) {
        TileBake& t = tiles[static_cast<size_t>(ty * tilesX + tx)];
        // The indices and the area are added together, which keeps the two arrays in step.
        t.triangles.insert(t.triangles.end(), v, v + 3);
        t.areas.push_back(areas[static_cast<size_t>(tri)]);
      }
  }

  // The tiles on the job system, one per worker at a time; which thread bakes a tile does not
  // change it.
  struct TileJob {
    TileBake* tiles;
    void execute(int i) const { tiles[i].run(); }
  };
  // The jobs hold pointers into tiles and into the caller's arrays, so nothing may return or
  // resize tiles before complete(). Errors are then read in tile order, so the one reported does
  // not depend on which job ended first.
  scheduleEachOnWorkers(TileJob{tiles.data()}, static_cast<int>(tiles.size())).complete();
  for (const TileBake& t : tiles)
    if (!t.error.empty()) return fail(t.error);

  // Detour's tiled mesh: one tile per baked tile, linked to its neighbours across the edges.
  dtNavMeshParams params{};
  rcVcopy(params.orig, cfg.bmin);
  params.tileWidth = tileWorld;
  params.tileHeight = tileWorld;
  // Tile and polygon bits share the 22 of a 32-bit reference that the salt leaves.
  const int tileBits = std::min(static_cast<int>(dtIlog2(dtNextPow2(static_cast<unsigned>(tiles.size())))), 14);
  // Six tiles round up to 8, which takes 3 bits and leaves 19 for polygons, 524288 in each tile.
  // More tiles mean fewer polygons in each, hence the check in the loop below.
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << (22 - tileBits);
  m.mesh = dtAllocNavMesh();
  if (!m.mesh || dtStatusFailed(m.mesh->init(&params))) return fail("the navigation mesh could not be made");
  for (TileBake& t : tiles) {
    const rcPolyMesh& pm = *t.pmesh;
    // A tile with nothing walkable gets no entry in the Detour mesh, which simply has no tile at
    // that place.
    if (pm.npolys == 0) continue;
    if (pm.npolys > params.maxPolys) return fail("too many polygons in one tile");
    const rcPolyMeshDetail& dm = *t.dmesh;
    dtNavMeshCreateParams p{};
    p.verts = pm.verts;
    p.vertCount = pm.nverts;
    p.polys = pm.polys;
    p.polyAreas = pm.areas;
    p.polyFlags = pm.flags;
    p.polyCount = pm.npolys;
    p.nvp = pm.nvp;
    p.detailMeshes = dm.meshes;
    p.detailVerts = dm.verts;
    p.detailVertsCount = dm.nverts;
    p.detailTris = dm.tris;
    p.detailTriCount = dm.ntris;
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.agentClimb;
    p.tileX = t.tileX;
    p.tileY = t.tileY;
    rcVcopy(p.bmin, pm.bmin);  // the tile without its border
    rcVcopy(p.bmax, pm.bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&p, &data, &size)) return fail("too many vertices for one tile");
    // With DT_TILE_FREE_DATA the mesh owns the data once the tile is added. When adding fails it
    // is still ours and has to be freed here.
    if (dtStatusFailed(m.mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
      dtFree(data);
      return fail("the navigation mesh could not be made");
    }
    m.polygons += pm.npolys;
  }
  if (m.polygons == 0) return fail("nothing walkable");
  m.query = dtAllocNavMeshQuery();
  // 4096 is the number of nodes a path search may visit. A search that runs out of them ends with
  // the route to the best point found so far, reported as partial.
  if (!m.query || dtStatusFailed(m.query->init(m.mesh, 4096))) return fail("the query could not be made");
  return true;
}

bool NavMeshData::nearestPoint(Vec3 source, Vec3 halfExtents, Vec3& out, int areaMask) const {
  if (empty()) return false;
  dtQueryFilter f = filterFor(areaMask);
  dtPolyRef ref = 0;
  float pt[3];
  // Detour reports success even when the box holds no matching polygon, and only the zero
  // reference tells. out is written on success alone.
  if (dtStatusFailed(impl_->query->findNearestPoly(&source.x, &halfExtents.x, &f, &ref, pt)) || ref == 0) return false;
  out = {pt[0], pt[1], pt[2]};
  return true;
}

// The hit is reset first, so a false return leaves an infinite distance and no old result. Writing
// the test as !(maxDistance > 0) turns NaN away along with zero and negatives.
bool NavMeshData::samplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask) const {
  hit = NavMeshHit{};
  hit.distance = std::numeric_limits<float>::infinity();
  if (empty() || !(maxDistance > 0)) return false;
  dtQueryFilter f = filterFor(areaMask);
  const float ext[3] = {maxDistance, maxDistance, maxDistance};
  dtPolyRef ref = 0;
  float pt[3];
  if (dtStatusFailed(impl_->query->findNearestPoly(&source.x, ext, &f, &ref, pt)) || ref == 0) return false;
  Vec3 p{pt[0], pt[1], pt[2]};
  float d = glm::distance(p, source);
  // The search covers a cube, but the limit is a distance. With a maximum of 2, a point offset by
  // 1.5 in both x and z is inside the cube yet 2.12 away, so it is refused.
  if (d > maxDistance) return false;
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  impl_->mesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
  hit = {p, d, maskOfFlags(poly->flags), true};
  return true;
}

// Each tile adds its polygon corners and then its detail vertices, and its triangles index from
// where its block starts. Vertices on a tile's edge therefore appear once for each tile and are
// not shared.
NavMeshTriangulation NavMeshData::triangulation() const {
  NavMeshTriangulation out;
  if (empty()) return out;
  const dtNavMesh& nav = *impl_->mesh;
  for (int ti = 0; ti < nav.getMaxTiles(); ++ti) {
    const dtMeshTile* tile = nav.getTile(ti);
    if (!tile || !tile->header) continue;
    const int base = static_cast<int>(out.vertices.size());
    const int nv = tile->header->vertCount;
    for (int v = 0; v < nv; ++v)
      out.vertices.push_back({tile->verts[v * 3], tile->verts[v * 3 + 1], tile->verts[v * 3 + 2]});
    for (int v = 0; v < tile->header->detailVertCount; ++v)
      out.vertices.push_back({tile->detailVerts[v * 3], tile->detailVerts[v * 3 + 1], tile->detailVerts[v * 3 + 2]});
    for (int pi = 0; pi < tile->header->polyCount; ++pi) {
      const dtPoly& poly = tile->polys[pi];
      if (poly.getType() == DT_POLYTYPE_OFFMESH_CONNECTION) continue;
      const dtPolyDetail& pd = tile->detailMeshes[pi];
      for (int t = 0; t < pd.triCount; ++t) {
        // Four bytes for each detail triangle: three corners, then edge flags that are not needed
        // here.
        const unsigned char* tri = &tile->detailTris[(pd.triBase + t) * 4];
        for (int k = 0; k < 3; ++k) {
          // A corner number below the polygon's vertex count is one of its own corners, the rest
          // are detail vertices. With 10 tile vertices, a polygon of 4 corners and vertBase 6,
          // corner 5 is 10 + 6 + 1 = 17 in the tile's block.
          int idx = tri[k] < poly.vertCount ? poly.verts[tri[k]]
                                            : nv + static_cast<int>(pd.vertBase) + (tri[k] - poly.vertCount);
          out.indices.push_back(base + idx);
        }
        out.areas.push_back(poly.getArea());
      }
    }
  }
  return out;
}

void NavMeshData::setRandomSeed(uint32_t seed) const {
  // Xorshift never leaves 0, so a seed of 0 is replaced by the default. A later build() puts the
  // default back, so seed after building.
  if (impl_) impl_->random = seed ? seed : 0x9e3779b9u;
}

namespace {
// Sums a fan of triangles around the first corner, seen from above. dtTriArea2D gives twice a
// triangle's area, so a 2 by 2 square yields 8. That does no harm, as the sums are only compared
// with each other.
float polygonArea(const dtMeshTile* tile, const dtPoly* poly) {
  float area = 0;
  const float* a = &tile->verts[poly->verts[0] * 3];
  for (int k = 2; k < poly->vertCount; ++k)
    area += dtTriArea2D(a, &tile->verts[poly->verts[k - 1] * 3], &tile->verts[poly->verts[k] * 3]);
  return area;
}
}  // namespace

// Polygons weighted by area as Detour's own search does, but by a binary search over the
// summed areas instead of a walk over every polygon for every point: the same distribution,
// other points for a seed (three numbers per point: polygon, then the two inside it).
bool NavMeshData::randomPoint(Vec3& out, int areaMask) const {
  if (empty()) return false;
  Impl& m = *impl_;
  Impl::AreaTable& table = m.areas;
  if (!table.built || table.mask != areaMask) {
    // The filter's own test, as filterFor sets it up (include flags only).
    const unsigned short include = includeFlags(areaMask);
    const dtNavMesh& mesh = *m.mesh;
    table.cumulative.clear();
    table.polys.clear();
    float total = 0;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
      const dtMeshTile* tile = mesh.getTile(i);
      if (!tile || !tile->header) continue;
      const dtPolyRef base = mesh.getPolyRefBase(tile);
      for (int j = 0; j < tile->header->polyCount; ++j) {
        const dtPoly* poly = &tile->polys[j];
        if (poly->getType() != DT_POLYTYPE_GROUND) continue;
        if ((poly->flags & include) == 0) continue;
        const dtPolyRef ref = base | dtPolyRef(j);
        const float area = polygonArea(tile, poly);
        // A polygon without area could never be picked fairly and would only add a repeated sum to
        // the table.
        if (!(area > 0)) continue;
        total += area;
        table.cumulative.push_back(total);
        table.polys.push_back(ref);
      }
    }
    table.mask = areaMask;
    table.built = true;
  }
  if (table.polys.empty()) return false;
  // With sums 2, 5, 9 and a draw of 0.5, pick is 4.5; the first sum above it is 5, so polygon 1 is
  // taken, with a chance of 3 in 9. Should no sum be above pick, the search gives the end and the
  // min falls back to the last polygon.
  const float pick = m.nextRandom() * table.cumulative.back();
  const size_t index = std::min<size_t>(
      size_t(std::upper_bound(table.cumulative.begin(), table.cumulative.end(), pick) - table.cumulative.begin()),
      table.polys.size() - 1);
  const dtPolyRef ref = table.polys[index];
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  m.mesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
  float verts[3 * DT_VERTS_PER_POLYGON], triangleAreas[DT_VERTS_PER_POLYGON];
  for (int k = 0; k < poly->vertCount; ++k) dtVcopy(&verts[k * 3], &tile->verts[poly->verts[k] * 3]);
  // Drawn as two separate declarations, so s always takes the earlier number. As arguments of one
  // call their order would be open, and a seed could give other points with another compiler.
  const float s = m.nextRandom(), t = m.nextRandom();
  float pt[3];
  dtRandomPointInConvexPoly(verts, poly->vertCount, triangleAreas, s, t, pt);
  float height = 0;
  // The point lies on the flat polygon; the detail mesh follows the ground more closely. If the
  // lookup fails, the polygon's height stays.
  if (dtStatusSucceed(m.query->getPolyHeight(ref, pt, &height))) pt[1] = height;
  out = {pt[0], pt[1], pt[2]};
  return true;
}

// Snaps both ends to the mesh, finds a corridor of polygons between them and pulls a string
// through it to get the corners. A partial path also returns true, so callers that must arrive
// have to look at the status.
bool NavMeshData::calculatePath(Vec3 start, Vec3 end, NavMeshPath& path, int areaMask) const {
  // Cleared in place, so a caller that reuses its path keeps the corners' storage.
  path.status = NavMeshPathStatus::Invalid;
  path.corners.clear();
  if (empty()) return false;
  dtNavMeshQuery& q = *impl_->query;
  dtQueryFilter f = filterFor(areaMask);
  // Each end must have mesh within 1 unit along every axis, otherwise there is no path.
  const float ext[3] = {1, 1, 1};
  dtPolyRef sref = 0, eref = 0;
  float s[3], e[3];
  if (dtStatusFailed(q.findNearestPoly(&start.x, ext, &f, &sref, s)) || !sref) return false;
  if (dtStatusFailed(q.findNearestPoly(&end.x, ext, &f, &eref, e)) || !eref) return false;
  dtPolyRef polys[kMaxPathPolys];
  int npolys = 0;
  dtStatus st = q.findPath(sref, eref, s, e, &f, polys, &npolys, kMaxPathPolys);
  if (dtStatusFailed(st) || npolys == 0) return false;
  float target[3] = {e[0], e[1], e[2]};
  // An unreachable goal, or a corridor longer than the buffer, ends in some other polygon. The
  // corners then lead to the point of that polygon nearest the goal, since the goal itself is
  // outside the corridor.
  const bool partial = polys[npolys - 1] != eref;
  if (partial) q.closestPointOnPoly(polys[npolys - 1], e, target, nullptr);  // as close as it gets
  float straight[kMaxPathPolys * 3];
  int ncorners = 0;
  if (dtStatusFailed(
          q.findStraightPath(s, target, polys, npolys, straight, nullptr, nullptr, &ncorners, kMaxPathPolys)))
    return false;
  path.corners.resize(static_cast<size_t>(ncorners));
  for (int i = 0; i < ncorners; ++i)
    path.corners[static_cast<size_t>(i)] = {straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]};
  path.status =
      partial || dtStatusDetail(st, DT_PARTIAL_RESULT) ? NavMeshPathStatus::Partial : NavMeshPathStatus::Complete;
  return true;
}

// ---- the scene's mesh and its agents ----------------------------------------------------

struct NavigationService final : Service {
  NavMeshData data;
  dtCrowd* crowd = nullptr;
  std::vector<Ref<NavMeshAgent>> agents;

  ~NavigationService() override { dtFreeCrowd(crowd); }

  // To be called after each change of data. Old slots mean nothing in a new crowd, so all are
  // cleared before any agent is placed, and they stay cleared when there is no mesh.
  void rebuildCrowd() {
    dtFreeCrowd(crowd);
    crowd = nullptr;
    for (auto& a : agents)
      if (a) a->crowdIndex_ = -1;
    if (data.empty()) return;
    crowd = dtAllocCrowd();
    // Detour sizes its neighbour grid and its placement search by this largest radius. An agent
    // radius of 0.5 gives 2, one of 0.75 gives 3.
    crowd->init(kMaxCrowdAgents, std::max(2.0f, data.settings().agentRadius * 4), data.impl()->mesh);
    for (auto& a : agents)
      if (a) place(*a);
  }

  dtCrowdAgentParams paramsOf(const NavMeshAgent& a) const {
    dtCrowdAgentParams p{};
    p.radius = a.radius;
    p.height = a.height;
    p.maxAcceleration = a.acceleration;
    p.maxSpeed = a.speed;
    p.collisionQueryRange = a.radius * 12;
    p.pathOptimizationRange = a.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 3;
    return p;
  }

  // Leaves crowdIndex_ alone when there is no crowd or no mesh nearby, so callers clear an old
  // slot first. A radius of 0.5 searches 2 units to each side. The transform moves to the snapped
  // point only once the crowd, which can be full, has accepted the agent.
  void place(NavMeshAgent& a) {
    if (!crowd) return;
    Vec3 pos = a.transform()->position();
    Vec3 snapped;
    if (!data.nearestPoint(pos, {a.radius * 2 + 1, a.height, a.radius * 2 + 1}, snapped)) return;
    dtCrowdAgentParams p = paramsOf(a);
    a.crowdIndex_ = crowd->addAgent(&snapped.x, &p);
    if (a.crowdIndex_ >= 0) a.transform()->setPosition(snapped);
  }

  void add(NavMeshAgent& a) {
    agents.push_back(&a);
    place(a);
  }

  void remove(NavMeshAgent& a) {
    if (crowd && a.crowdIndex_ >= 0) crowd->removeAgent(a.crowdIndex_);
    a.crowdIndex_ = -1;
    // Drops references to agents that no longer exist along with this one.
    std::erase_if(agents, [&](const Ref<NavMeshAgent>& r) { return !r || r.get() == &a; });
  }

  ServiceOrder order() const override { return {ServicePhase::Update, 20}; }
  void onAfterUpdate() override {
    if (!crowd) return;
    float dt = Time::deltaTime();
    for (auto& a : agents)
      if (a && a->crowdIndex_ >= 0) {
        // Sent anew each frame, so a change to speed, radius or the like takes effect without a
        // call.
        dtCrowdAgentParams p = paramsOf(*a);
        crowd->updateAgentParameters(a->crowdIndex_, &p);
      }
    // Skipped while time stands still; the copying below runs regardless.
    if (dt > 0) crowd->update(dt, nullptr);
    for (auto& r : agents) {
      NavMeshAgent* a = r.get();
      if (!a || a->crowdIndex_ < 0) continue;
      const dtCrowdAgent* ca = crowd->getAgent(a->crowdIndex_);
      Vec3 pos{ca->npos[0], ca->npos[1], ca->npos[2]};
      a->velocity_ = {ca->vel[0], ca->vel[1], ca->vel[2]};
      // The crowd's position wins over the transform each frame. To move a placed agent from
      // outside, use warp(), as a position set directly is overwritten here.
      a->transform()->setPosition(pos);
      // At very low speed the direction is mostly noise, so the agent keeps its last heading. Only
      // the horizontal part counts, which keeps it upright on slopes.
      if (a->updateRotation && glm::length(Vec3(a->velocity_.x, 0, a->velocity_.z)) > 0.1f)
        a->transform()->setRotation(lookRotation(Vec3(a->velocity_.x, 0, a->velocity_.z)));
      a->corners_.clear();
      if (!a->hasPath_) continue;
      float remaining = 0;
      Vec3 prev = pos;
      bool reachedEnd = false;
      for (int i = 0; i < ca->ncorners; ++i) {
        Vec3 c{ca->cornerVerts[i * 3], ca->cornerVerts[i * 3 + 1], ca->cornerVerts[i * 3 + 2]};
        a->corners_.push_back(c);
        remaining += glm::distance(prev, c);
        prev = c;
        if (ca->cornerFlags[i] & DT_STRAIGHTPATH_END) reachedEnd = true;
      }
      Vec3 target{ca->targetPos[0], ca->targetPos[1], ca->targetPos[2]};
      // The crowd knows only the next few corners. Until the last one is among them the rest is
      // taken as a straight line, so the value can be too short: legs of 3 and 4 and a target 5
      // further on give 12, whatever lies between. With no corners yet, it is the direct distance.
      if (!reachedEnd) remaining += glm::distance(prev, target);
      a->remainingDistance_ = remaining;
      // The floor of 0.01 lets an agent with a stopping distance of 0 arrive despite rounding.
      if (remaining <= std::max(a->stoppingDistance, 0.01f)) {
        // Arrived: stop here instead of circling the target.
        crowd->resetMoveTarget(a->crowdIndex_);
        dtCrowdAgent* edit = crowd->getEditableAgent(a->crowdIndex_);
        // Dropping the target ends the steering, but the agent would still glide on with the speed
        // it has, so the actual and the desired velocity are cleared too.
        edit->vel[0] = edit->vel[1] = edit->vel[2] = 0;
        edit->dvel[0] = edit->dvel[1] = edit->dvel[2] = 0;
        a->velocity_ = Vec3(0);
        a->hasPath_ = false;
        a->remainingDistance_ = std::max(remaining, 0.0f);
      }
    }
  }

  void onSceneUnloading() override {
    // The agents stay listed without a slot; those of the old scene leave through onDisable().
    data = NavMeshData{};
    rebuildCrowd();
  }
};

namespace {
// Null when there is no Runtime, which the callers check for.
NavigationService* service() { return Runtime::exists() ? &Runtime::current().service<NavigationService>() : nullptr; }
}  // namespace

void NavMeshSource::setBox(Vec3 size) {
  Vec3 h = size * 0.5f;
  solidBox = true;
  boxHalfSize = h;
  // Corners 0 to 3 go round the bottom and 4 to 7 round the top in the same order, so corner i + 4
  // is above corner i. A size of (2, 1, 4) spans -1 to 1, -0.5 to 0.5 and -2 to 2.
  vertices = {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z},
              {-h.x, h.y, -h.z},  {h.x, h.y, -h.z},  {h.x, h.y, h.z},  {-h.x, h.y, h.z}};
  indices.clear();
  auto quad = [&](int a, int b, int c, int d) { indices.insert(indices.end(), {a, b, c, a, c, d}); };
  quad(4, 7, 6, 5);  // top, counter-clockwise seen from above
  // The four sides. There is no bottom face; solidBox has the bake fill the inside instead.
  quad(0, 1, 5, 4);
  quad(1, 2, 6, 5);
  quad(2, 3, 7, 6);
  quad(3, 0, 4, 7);
}

void NavMeshSource::setPlane(Vec2 size) {
  Vec2 h = size * 0.5f;
  vertices = {{-h.x, 0, -h.y}, {h.x, 0, -h.y}, {h.x, 0, h.y}, {-h.x, 0, h.y}};
  // Wound to face up, as the slope test takes the triangle's normal and would reject a plane
  // facing down.
  indices = {0, 3, 2, 0, 2, 1};
  // Needed when the source was a box before, or the bake would go on filling the old box.
  solidBox = false;
}

bool NavMesh::bake(const NavBuildSettings& settings) {
  NavigationService* s = service();
  if (!s) return false;
  std::vector<Vec3> verts;
  std::vector<int> indices, areas;
  std::vector<NavSolidBox> solids;
  for (GameObject* root : Runtime::current().roots())
    for (NavMeshSource* src : root->componentsInChildren<NavMeshSource>()) {
      if (!src->isActiveAndEnabled()) continue;
      const Mat4& m = src->transform()->localToWorldMatrix();
      int base = static_cast<int>(verts.size());
      for (Vec3 v : src->vertices) verts.push_back(transformPoint(m, v));
      // Checked against the source's own vertices, because base + i for a bad index could land on
      // another source's vertices and pass unnoticed. The -1 makes build() refuse the whole bake.
      for (int i : src->indices)
        indices.push_back(i >= 0 && static_cast<size_t>(i) < src->vertices.size() ? base + i : -1);
      for (size_t t = 0; t < src->indices.size() / 3; ++t) areas.push_back(src->area);
      if (src->solidBox) solids.push_back({m, src->boxHalfSize});
    }
  NavMeshData data;
  if (!data.build(verts, indices, areas, settings, solids)) {
    log::warning("navigation mesh bake failed: {}", data.error());
    // A failed bake also removes the mesh that was in use, so agents do not go on walking on an
    // outdated one.
    clear();
    return false;
  }
  setData(std::move(data));
  return true;
}

// Takes over the data and rebuilds the crowd, which still points into the replaced mesh, before
// anything else can step it. Agents get new slots and lose their crowd targets.
void NavMesh::setData(NavMeshData data) {
  if (NavigationService* s = service()) {
    s->data = std::move(data);
    s->rebuildCrowd();
  }
}

void NavMesh::clear() { setData(NavMeshData{}); }

bool NavMesh::exists() { return data() != nullptr; }

const NavMeshData* NavMesh::data() {
  NavigationService* s = Runtime::exists() ? Runtime::current().findService<NavigationService>() : nullptr;
  // Points at the service's own member, which setData() and scene unloading replace in place.
  // Fetch it again instead of keeping it across frames.
  return s && !s->data.empty() ? &s->data : nullptr;
}

bool NavMesh::samplePosition(Vec3 source, NavMeshHit& hit, float maxDistance, int areaMask) {
  if (const NavMeshData* d = data()) return d->samplePosition(source, hit, maxDistance, areaMask);
  // The same answer a mesh without a match gives, so callers need not tell the two cases apart.
  hit = NavMeshHit{};
  hit.distance = std::numeric_limits<float>::infinity();
  return false;
}

NavMeshTriangulation NavMesh::calculateTriangulation() {
  const NavMeshData* d = data();
  return d ? d->triangulation() : NavMeshTriangulation{};
}

bool NavMesh::randomPoint(Vec3& out, int areaMask) {
  const NavMeshData* d = data();
  return d && d->randomPoint(out, areaMask);
}

bool NavMesh::calculatePath(Vec3 start, Vec3 end, int areaMask, NavMeshPath& path) {
  if (const NavMeshData* d = data()) return d->calculatePath(start, end, path, areaMask);
  path = NavMeshPath{};
  return false;
}

// ---- agent ------------------------------------------------------------------------------

void NavMeshAgent::onEnable() {
  if (NavigationService* s = service()) s->add(*this);
}

void NavMeshAgent::onDisable() {
  if (NavigationService* s = Runtime::exists() ? Runtime::current().findService<NavigationService>() : nullptr)
    s->remove(*this);
  // Done even when no service is left, so an agent enabled again does not start with an old path.
  hasPath_ = false;
  velocity_ = Vec3(0);
}

// Needs a slot in the crowd, so it fails while there is no mesh or the agent is off it. The target
// is snapped to the mesh, and destination_ holds the snapped point. On failure the earlier
// destination stays in force.
bool NavMeshAgent::setDestination(Vec3 target) {
  NavigationService* s = service();
  if (!s || !s->crowd || crowdIndex_ < 0) return false;
  const float* ext = s->crowd->getQueryExtents();
  dtPolyRef ref = 0;
  float pt[3];
  dtQueryFilter f = filterFor(kAllAreas);
  if (dtStatusFailed(s->data.impl()->query->findNearestPoly(&target.x, ext, &f, &ref, pt)) || !ref) return false;
  if (!s->crowd->requestMoveTarget(crowdIndex_, ref, pt)) return false;
  destination_ = {pt[0], pt[1], pt[2]};
  hasPath_ = true;
  // A first estimate in a straight line, so a caller asking at once does not see the last path's
  // value. onAfterUpdate() replaces it.
  remainingDistance_ = glm::distance(transform()->position(), destination_);
  return true;
}

void NavMeshAgent::resetPath() {
  NavigationService* s = service();
  if (s && s->crowd && crowdIndex_ >= 0) s->crowd->resetMoveTarget(crowdIndex_);
  hasPath_ = false;
  remainingDistance_ = 0;
  corners_.clear();
}

// The crowd keeps its own position, so the agent is taken out and placed again at the new spot,
// which loses its path. The transform moves even when false is returned; a true result may have
// shifted it further, onto the mesh.
bool NavMeshAgent::warp(Vec3 position) {
  NavigationService* s = service();
  if (!s) return false;
  transform()->setPosition(position);
  if (crowdIndex_ >= 0 && s->crowd) s->crowd->removeAgent(crowdIndex_);
  crowdIndex_ = -1;
  hasPath_ = false;
  s->place(*this);
  return crowdIndex_ >= 0;
}

}  // namespace engine
