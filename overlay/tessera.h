// "tessera.h" as DOS sources may spell it: the same as "TESSERA.H".
#include "TESSERA.H"
