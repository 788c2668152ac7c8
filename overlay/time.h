// <time.h>: the system's own, then the DOS meaning of its names
// (tessera_dos.h).
#include_next <time.h>

// Then the DOS meaning, on top of it.
#include "tessera_dos.h"
#include "tessera_dos_names.h"
