// The singleton bases are header-only templates; this unit holds what is not.
#include "toolkit/foundation/singleton/singleton.h"

Pelmar::ComponentHasDefault::~ComponentHasDefault() = default;
