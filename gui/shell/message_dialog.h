// The program's own message dialog (DLG_MESSAGE, translated in Japanese mode), the About box
// (DLG_ABOUT) and the plain system message box (caption "error", never translated).
// Interface thread.
#pragma once

#include <string>

class QWidget;

// Shows the message modally; only Ok closes it.
void ShowMessage(QWidget* owner, const char* text, const char* caption);
// ShowMessage with a second line below the text, such as "FILE: cause": the text and the
// caption are translated, the second line is shown as it is.
void ShowMessageDetail(QWidget* owner, const char* text, const std::string& detail,
                       const char* caption);
// The plain message box of the early start-up failures and the dialogs' own errors.
void SystemMessage(QWidget* owner, const char* text, const char* caption);
// Runs DLG_ABOUT modally; 1 for Ok, 0 for Escape.
int AboutDialog_Run(QWidget* owner);

// Tests replace the modal dialogs: the handler receives what would be shown (after
// translation) and the dialog is not opened. Null restores the real dialogs.
using MessageHandler = void (*)(QWidget* owner, const char* text, const char* caption);
void ShowMessage_SetHandlerForTests(MessageHandler handler);
void SystemMessage_SetHandlerForTests(MessageHandler handler);
