// The file chooser's entry point: the dialog (sources/chooser/file_chooser_dialog.h) run
// modally, or the handler that tests of the callers put in its place.
#include "gui/sources/chooser/file_chooser.h"

#include "gui/sources/chooser/file_chooser_dialog.h"

namespace {

FileChooserHandler g_handler = nullptr;

} // namespace

int FileChooser_Run(QWidget* owner, ChooserRequest* request) {
    if (g_handler != nullptr) return g_handler(owner, request);
    if (request == nullptr || request->path == nullptr) return 0;
    FileChooserDialog dialog(owner);
    dialog.Open(request);
    return dialog.exec();
}

void FileChooser_SetHandlerForTests(FileChooserHandler handler) {
    g_handler = handler;
}
