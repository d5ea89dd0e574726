/*
 * Both tables have static storage, so units start zeroed, as AOU_CLOSED.
 */
#include "engine/play/Units.h"

PU AOUTable[AOUCount];
RU AIUTable[AIUCount];
