/*
 * Defines the one shared MixLevelFeed object, which has static lifetime.
 */
#include "engine/LevelFeed.h"

LevelFeed MixLevelFeed;
