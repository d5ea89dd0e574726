#include "cd/MediaPreview.h"

// No preview device is opened yet: the dialogs' preview comes with the media layer.
void CloseFilePreviewDevice() {}
