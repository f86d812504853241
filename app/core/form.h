#pragma once

#include "screen_state.h"

#include <QLabel>

#include <optional>

// The state of a form that sends one request: whether it is under way, and the
// failure text shown under the fields.
class FormState : public ScreenState {
    Q_OBJECT
public:
    using ScreenState::ScreenState;

    // The request is under way and no failure is shown.
    void startRequest();
    void setError(const QString& text);
    void endRequest();

    bool isLoading = false;
    std::optional<QString> error;
};

// The red failure text under a form's fields; hidden while there is none.
class FormError : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormError)
public:
    explicit FormError(const QString& objectName, QWidget* parent = nullptr);

    void showError(const std::optional<QString>& error);
};
