// The multimedia preview that a file dialog may start on the chosen file.
#pragma once

// Stops and closes the preview's multimedia device when one is recorded as open;
// nothing otherwise. The file dialogs call it before they return.
void CloseFilePreviewDevice();
