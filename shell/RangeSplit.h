#pragma once
// "Bereich splitten" (32890) and "Bereich splitten für Video" (33223): the range in three display
// sections at once, to judge a loop's edges. Section 0 shows the whole project, section 1 the
// surroundings of the range start and section 2 those of the range end, one frame (or, for
// video, one video frame) per pixel. The caller first switches the window to three sections.
// GUI thread only.

struct ProjektInfo;

// relaid: 1 when the caller has just laid the window out anew (it then redraws the whole
// window); with 0 only the changed views are redrawn here. Returns relaid (0 without a project).
int SplitRange(ProjektInfo* project, int relaid);
int SplitRangeForVideo(ProjektInfo* project, int relaid);
