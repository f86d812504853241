#pragma once

#include "screen_state.h"

#include <QString>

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
