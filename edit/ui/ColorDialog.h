// The system colour dialog of the object and curve colour commands.
//
// GUI thread only.
#pragma once

#include <cstdint>

// Opens the colour dialog with *colour (0x00BBGGRR) chosen; on OK stores the chosen colour
// and returns 1, on Cancel returns 0 and leaves *colour alone.
int ChooseColorDialog(uint32_t* colour);
