// TESSERA as a DOS source includes it: the library's names in the global
// namespace, beside the runtime's (tessera_dos.h).
#pragma once

#include "tessera_dos.h"

// The library's header names the runtime's types by dos::, as code for
// the platform does.
#pragma push_macro("FILE")
#undef FILE
#include <TESSERA.h>
#pragma pop_macro("FILE")

using namespace tessera;

#include "tessera_dos_names.h"
