/*
 * Defines the two global unit tables, fixed in size.
 */
#include "engine/Units.h"

PU AOUTable[AOUCount];
RU AIUTable[AIUCount];
