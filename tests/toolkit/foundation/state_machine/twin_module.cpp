// A state class whose full name equals one of state_machine_test.cpp's (each lives in its own
// translation unit's anonymous namespace), registered with the toolkit's classes.
#include <string>
#include <vector>

#include "toolkit/foundation/state_machine/state_machine.h"

namespace fsmtest {
extern std::vector<std::string> trace;
}

namespace {
class TwinWalk : public StateBase {
 public:
  void StateEnter(StateOwner) override { fsmtest::trace.push_back("toolkit's TwinWalk"); }
};
CRANKSET_REGISTER_STATE(TwinWalk, "com.pelmar.tools");
}  // namespace
