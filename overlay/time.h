// <time.h>: the system's own, then the DOS meaning of its names
// (tessera_dos.h).
#include_next <time.h>
#include "tessera_dos.h"
#include "tessera_dos_names.h"
