#pragma once

#include <QDialog>

#include <QCoroSignal>
#include <QCoroTask>

namespace ui {

// Opens `dialog` window-modal and waits for it to close, with its result code. A flow
// that awaits a reply first must not run a nested exec() inside that reply's signal.
// The dialog must outlive the wait.
inline QCoro::Task<int> showModal(QDialog& dialog)
{
    dialog.open();
    const int result = co_await qCoro(&dialog, &QDialog::finished);
    co_return result;
}

} // namespace ui
