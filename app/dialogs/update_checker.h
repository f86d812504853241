#pragma once

#include <QString>

#include <QCoroTask>

class ApiService;
class QWidget;

// Asks the hub once whether a newer console build exists and, if one is announced,
// shows the update dialog over the asking screen.
class UpdateChecker {
public:
    UpdateChecker() = delete;

    // The build that asks. Fixed here: it is not the executable's version.
    static inline const QString kCurrentVersion = QStringLiteral("1.0.0");

    // True once the dialog has been shown and closed; false when nothing is announced,
    // when `context` is gone before the dialog, or when anything failed. Failures are
    // silent and never raised.
    static QCoro::Task<bool> checkForUpdate(QWidget* context, ApiService& api);
};
