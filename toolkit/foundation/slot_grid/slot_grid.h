#pragma once
// A three-dimensional grid of slots handed out one after another in a fixed filling order,
// rows first, then columns, then layers upward, and taken back when their object leaves
// (`Pelmar::QueueStuff`). Objects remember their slot through a `QueueStuffInstance`
// component that `QueueStuffExtensions` adds, reads and removes.
//
// Slot index as a vector: x = row, y = layer, z = column. `Push` gives (-1, -1, -1) when no
// slot is left.
//
// Costs: `Push` searches from its cursor for the next free slot, one byte per slot (one step
// when the grid fills in order; after a `Remove` the search starts again at the first slot, a
// scan of the taken slots before it at memory speed); `Remove` is one write. The grid is one
// byte per slot, allocated with the grid.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/math.h"

namespace Pelmar {

class QueueStuff {
 public:
  /// `y` layers of `row` rows by `column` columns, all free. Negative sizes are an
  /// std::invalid_argument error; a size of 0 gives a grid without slots.
  QueueStuff(int row, int column, int y = 100);
  /// Rows, columns and layers from the whole parts of x, y and z (truncated toward zero).
  explicit QueueStuff(engine::Vec3 rcy);

  /// Takes the next free slot and returns its index, or (-1, -1, -1) changing nothing when none
  /// is found from the cursor on. The cursor stays on the slot taken.
  engine::Vec3 Push();
  /// Frees a slot (row = x, layer = y, column = z, each truncated) and moves the cursor back to
  /// the first slot. An index outside the grid is an std::out_of_range error.
  void Remove(engine::Vec3 id);
  void Remove(int r, int c, int y);
  /// Frees the slot recorded on the transform's object, if it carries one; otherwise nothing.
  void Remove(const engine::Transform* tran);
  /// Moves the cursor back to the first slot.
  void Reset();
  /// Frees every slot (the size stays) and moves the cursor back to the first slot.
  void Clear();
  bool IsFull() const;

  int rows() const { return _rowMax; }
  int columns() const { return _columnMax; }
  int layers() const { return _yMax; }
  /// Whether slot [layer y, row r, column c] is taken (std::out_of_range outside the grid).
  bool IsTaken(int r, int c, int y) const;

 private:
  // Slots are kept in filling order (rows fastest, then columns, then layers), so the cursor's
  // next slot is the next byte and a long search is one forward scan.
  size_t slot(int layer, int row, int column) const {
    return (static_cast<size_t>(layer) * _columnMax + column) * _rowMax + row;
  }
  bool advance();  // the cursor to the next slot in filling order; false at the end of the grid

  int _rowMax, _columnMax, _yMax;
  int _row = 0, _column = 0, _y = 0;
  std::vector<uint8_t> array;  // 0 free, 1 taken, in filling order
  size_t taken_ = 0;
};

/// The slot index of the object that carries it.
class QueueStuffInstance : public engine::Component {
 public:
  engine::Vec3 ID{0.0f};
};

struct QueueStuffExtensions {
  /// Records a slot index on the object, adding its QueueStuffInstance when missing.
  static void SetQueueStuffId(engine::GameObject* mine, engine::Vec3 vec);
  /// The recorded slot index, or nothing when the object carries none.
  static std::optional<engine::Vec3> GetQueueStuffId(const engine::GameObject* mine);
  /// Destroys the object's QueueStuffInstance, if any.
  static void ClearQueueStuffId(engine::GameObject* mine);
};

}  // namespace Pelmar
