// Closing every project: the main frame's close and the session commands.
//
// GUI thread only.
#pragma once

// Closes every VIP and every wave project except the temporary ones (the clipboards, the
// preview and the hidden undo copies). Nothing is closed while a project plays: playback is
// stopped and 0 returned, since the output units still read the projects' files. 1 when no VIP
// and no user's wave project remains open; 0 when one stayed (the user cancelled a save
// question, which leaves every project after it open, or closing one took another along).
int CloseAllProjekte();
