/*
 * Hands out the slots of a grid in a fixed order and takes them back. The array has one byte per
 * slot, nonzero when taken, and the cursor (_row, _column, _y) marks where the next search begins.
 * Push searches only forward, so no slot before the cursor may be free; that is why Remove sends
 * the cursor back to the first slot. The QueueStuffExtensions helpers keep a slot id on an object,
 * so that its slot can be freed from its transform.
 */
#include "toolkit/foundation/slot_grid/slot_grid.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

#include "engine/core/transform.h"

namespace Pelmar {

namespace {
int checkedSize(int n, const char* what) {
  if (n < 0) throw std::invalid_argument(fmt::format("QueueStuff: the {0} count {1} is negative", what, n));
  return n;
}
}  // namespace

QueueStuff::QueueStuff(int row, int column, int y)
    : _rowMax(checkedSize(row, "row")), _columnMax(checkedSize(column, "column")), _yMax(checkedSize(y, "layer")) {
  // Casting the first factor makes the whole product size_t. The initializers have already refused
  // negative counts, which would wrap to a huge size here; a zero count gives an empty array.
  array.assign(static_cast<size_t>(_yMax) * _rowMax * _columnMax, 0);
}

// The vector is (row, column, layer) here, unlike slot ids, which are (row, layer, column).
// Fractions are cut off, so 2.9 rows become 2.
QueueStuff::QueueStuff(engine::Vec3 rcy)
    : QueueStuff(static_cast<int>(rcy.x), static_cast<int>(rcy.y), static_cast<int>(rcy.z)) {}

// Row runs fastest, then column, then layer. With 2 rows and 2 columns, (row, column) goes (0,0),
// (1,0), (0,1), (1,1), then starts over one layer up.
bool QueueStuff::advance() {
  if (++_row < _rowMax) return true;
  _row = 0;
  if (++_column < _columnMax) return true;
  _column = 0;
  if (++_y < _yMax) return true;
  _y = _yMax - 1;  // the end: rest on the top layer's first slot
  return false;
}

engine::Vec3 QueueStuff::Push() {
  const engine::Vec3 none(-1.0f);
  if (array.empty()) return none;  // a grid without slots has nothing to give
  // After a successful Push the cursor rests on the slot just given, so the next search finds it
  // taken and steps on.
  size_t i = slot(_y, _row, _column);
  for (int steps = 0; array[i] != 0; ++steps) {
    if (steps == 16) {
      // A long run of taken slots (after a Remove the search starts at the first slot): jump
      // to the first free one by a scan instead of stepping the cursor slot by slot.
      const void* found = std::memchr(array.data() + i, 0, array.size() - i);
      if (!found) {
        _row = _column = 0;
        _y = _yMax - 1;
        return none;
      }
      i = static_cast<size_t>(static_cast<const uint8_t*>(found) - array.data());
      // Turns the index back into a cursor. With 3 rows and 2 columns a layer has 6 slots, so
      // index 10 is layer 1, column 4 / 3 = 1 and row 10 % 3 = 1.
      const size_t perLayer = static_cast<size_t>(_rowMax) * _columnMax;
      _y = static_cast<int>(i / perLayer);
      _column = static_cast<int>(i % perLayer / _rowMax);
      _row = static_cast<int>(i % _rowMax);
      break;
    }
    if (!advance()) return none;
    ++i;  // slots are stored in filling order
  }
  array[i] = 1;
  ++taken_;
  return {static_cast<float>(_row), static_cast<float>(_y), static_cast<float>(_column)};
}

void QueueStuff::Remove(engine::Vec3 id) {
  // The id is in Push's order: z is the column and y the layer. The (-1, -1, -1) of a failed Push
  // is outside the grid and throws.
  Remove(static_cast<int>(id.x), static_cast<int>(id.z), static_cast<int>(id.y));
}

void QueueStuff::Remove(int r, int c, int y) {
  if (r < 0 || r >= _rowMax || c < 0 || c >= _columnMax || y < 0 || y >= _yMax)
    throw std::out_of_range(
        fmt::format("QueueStuff.Remove: slot (row {0}, layer {1}, column {2}) is outside the "
                    "grid of {3} rows, {4} columns and {5} layers",
                    r, y, c, _rowMax, _columnMax, _yMax));
  uint8_t& s = array[slot(y, r, c)];
  // Freeing a free slot must not lower the count, which IsFull compares with the grid's size
  // instead of scanning.
  if (s != 0) --taken_;
  s = 0;
  Reset();
}

void QueueStuff::Remove(const engine::Transform* tran) {
  if (!tran) return;
  if (auto id = QueueStuffExtensions::GetQueueStuffId(tran->gameObject())) Remove(*id);
}

// Moves only the cursor; taken slots stay taken.
void QueueStuff::Reset() { _row = _column = _y = 0; }

void QueueStuff::Clear() {
  std::fill(array.begin(), array.end(), uint8_t{0});
  taken_ = 0;
  Reset();
}

bool QueueStuff::IsFull() const { return taken_ == array.size(); }

bool QueueStuff::IsTaken(int r, int c, int y) const {
  if (r < 0 || r >= _rowMax || c < 0 || c >= _columnMax || y < 0 || y >= _yMax)
    throw std::out_of_range("QueueStuff.IsTaken: the slot is outside the grid");
  return array[slot(y, r, c)] != 0;
}

void QueueStuffExtensions::SetQueueStuffId(engine::GameObject* mine, engine::Vec3 vec) {
  // An object holds one id: setting it again overwrites the last. The object must not be null.
  mine->ensure<QueueStuffInstance>()->ID = vec;
}

std::optional<engine::Vec3> QueueStuffExtensions::GetQueueStuffId(const engine::GameObject* mine) {
  if (!mine) return std::nullopt;
  // An object without the component gives no id, which makes Remove by transform do nothing for
  // it.
  if (const auto* instance = mine->component<QueueStuffInstance>()) return instance->ID;
  return std::nullopt;
}

void QueueStuffExtensions::ClearQueueStuffId(engine::GameObject* mine) {
  if (!mine) return;
  if (auto* instance = mine->component<QueueStuffInstance>()) engine::destroy(instance);
}

}  // namespace Pelmar
