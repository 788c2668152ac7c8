// <dos.h> of the DOS runtimes: its names, with every DOS name of the
// overlay (tessera_dos.h).
#include "tessera_dos.h"
#include "tessera_dos_names.h"
