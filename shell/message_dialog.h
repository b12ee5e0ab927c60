// The program's own message dialog (DLG_MESSAGE, translated in Japanese mode), the About box
// (DLG_ABOUT) and the plain system message box (caption "error", never translated).
// Interface thread.
#pragma once

class QWidget;

// Shows the message modally; only Ok closes it.
void ShowMessage(QWidget* owner, const char* text, const char* caption);
// The plain message box of the early start-up failures and the dialogs' own errors.
void SystemMessage(QWidget* owner, const char* text, const char* caption);
// Runs DLG_ABOUT modally; 1 for Ok, 0 for Escape.
int AboutDialog_Run(QWidget* owner);

// Tests replace the modal dialogs: the handler receives what would be shown (after
// translation) and the dialog is not opened. Null restores the real dialogs.
using MessageHandler = void (*)(QWidget* owner, const char* text, const char* caption);
void ShowMessage_SetHandlerForTests(MessageHandler handler);
void SystemMessage_SetHandlerForTests(MessageHandler handler);
