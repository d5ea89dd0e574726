/*
 * Holds the one shared hook table; its pointers start out null.
 */
#include "engine/RealTimeMixHooks.h"

RealTimeMixHooks gRealTimeMixHooks;
