#include "engine/EngineState.h"

int32_t TimeCodeFps = TimeCodeFpsStart;
