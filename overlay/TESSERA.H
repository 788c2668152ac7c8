// TESSERA as a DOS source includes it: the library's names in the global
// namespace, beside the runtime's (tessera_dos.h).
#pragma once

#include "tessera_dos.h"

#include <TESSERA.h>

using namespace tessera;

#include "tessera_dos_names.h"
