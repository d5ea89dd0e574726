#include "store/ProjektOps.h"

int RenameVipWaveProjekte(ProjektInfo*, const char*)
{
    return 1;
}
