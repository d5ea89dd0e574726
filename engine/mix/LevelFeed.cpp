/*
 * Defines the shared level readings, which start at zero with measuring off.
 */
#include "engine/mix/LevelFeed.h"

LevelFeed MixLevelFeed;
