// The file chooser with preview (DLG_HEARSELECT): a modal dialog that lists drives, folders and
// sound files, and describes and plays each file on selection. Interface thread.
#pragma once

#include <cstdint>

#include "engine/sources/chooser/preview_loader.h"

class QWidget;

struct ChooserRequest {
    ChooserKinds kinds = ChooserKinds::kWav; // the kinds of files listed
    char* path = nullptr; // 260 characters; in: the folder to show; out: the chosen file
};

// 1 when a file was chosen with Ok (path holds it), 0 on Cancel (path unchanged).
int FileChooser_Run(QWidget* owner, ChooserRequest* request);
// Tests of the callers replace the dialog (null restores it).
using FileChooserHandler = int (*)(QWidget* owner, ChooserRequest* request);
void FileChooser_SetHandlerForTests(FileChooserHandler handler);
