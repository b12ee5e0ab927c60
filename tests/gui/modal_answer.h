// Answering a modal dialog from inside a test: the answer runs from a timer once the dialog
// is the active modal widget; a watchdog ends a dialog that is still open after a few seconds,
// so a dialog that ignores its answer fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace modal {

// Calls `answer` with the first modal widget that is not `skip` (pass the dialog already
// being answered to reach one it opens in turn). Polls every 10 ms for up to 5 s.
inline void Answer(std::function<void(QWidget*)> answer, QWidget* skip = nullptr) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [answer, skip, clock, poll]() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != skip && modal->isVisible()) {
            answer(modal);
            *poll = nullptr; // breaks the shared cycle
            return;
        }
        if (clock->elapsed() > 5000) {
            ADD_FAILURE() << "no modal dialog appeared";
            *poll = nullptr;
            return;
        }
        QTimer::singleShot(10, [poll]() {
            if (*poll) (*poll)();
        });
    };
    QTimer::singleShot(0, [poll]() {
        if (*poll) (*poll)();
    });
}

// Ends `dialog` with `result` if it is still open after `ms` milliseconds, and fails the test.
inline void Watchdog(QWidget* dialog, int ms = 5000) {
    QPointer<QWidget> guarded(dialog);
    QTimer::singleShot(ms, [guarded]() {
        if (guarded && guarded->isVisible()) {
            ADD_FAILURE() << "dialog still open: ended by the watchdog";
            if (auto* d = qobject_cast<QDialog*>(guarded.data())) d->done(0);
        }
    });
}

} // namespace modal
