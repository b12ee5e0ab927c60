// The Qt side of the settings files: placing windows from their placement files, saving
// placements, centring dialogs, and the save-file dialog. Interface thread.
#pragma once

#include <cstdint>

class QWidget;

// Places and shows the window from the placement file; false (nothing done) without a file.
bool LoadWindowRect(QWidget* window, const char* name, bool resize);
bool SaveWindowRect(QWidget* window, const char* name);
// Centres over the shown owner (else the work area), kept inside the work area; shows it.
void CenterWindow(QWidget* window);

// The save-file dialog: `path` (260 characters) in: the proposed file, out: the chosen one.
// `filter` is pairs of description and pattern texts ended by an empty text.
bool ChooseSaveFile(QWidget* owner, char* path, const char* title, const char* default_extension,
                    const char* const* filter);
// Tests replace the dialog: the function gets the same arguments and answers for the user.
using ChooseSaveFileHandler = bool (*)(QWidget* owner, char* path, const char* title,
                                       const char* default_extension, const char* const* filter);
void ChooseSaveFile_SetHandlerForTests(ChooseSaveFileHandler handler);

// ChooseSaveFile with a choice of file types. `filter_index` (may be null) in: the filter pair
// shown first, out: the pair chosen. Choosing a pair whose first pattern names an extension
// ("*.flac") makes it the extension that a name typed without one gets.
bool ChooseSaveFileOfType(QWidget* owner, char* path, const char* title,
                          const char* default_extension, const char* const* filter,
                          int* filter_index);
// Tests replace this dialog too. Without such a handler the ChooseSaveFile handler answers
// when one is set, and the index stays as it came in.
using ChooseSaveFileOfTypeHandler = bool (*)(QWidget* owner, char* path, const char* title,
                                             const char* default_extension,
                                             const char* const* filter, int* filter_index);
void ChooseSaveFileOfType_SetHandlerForTests(ChooseSaveFileOfTypeHandler handler);
