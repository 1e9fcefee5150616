// The singleton bases are header-only templates; this unit gives the library a body.
#include "toolkit/foundation/singleton/singleton.h"
