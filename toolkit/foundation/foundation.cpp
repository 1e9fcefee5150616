// The foundation is header-only templates today; this unit gives the library a body.
#include "toolkit/foundation/singleton.h"
