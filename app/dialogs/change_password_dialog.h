#pragma once

#include "core/form_state.h"
#include "ui/barrier_dialog.h"

#include <QCoroTask>

#include <optional>

class ApiService;
class BusyButton;
class FormError;
class TextField;

// isLoading: the change request is under way; error: shown under the fields.
class ChangePasswordDialogState : public FormState {
    Q_OBJECT
public:
    using FormState::FormState;
};

// Changes the admin password on the hub: three hidden fields, checked before the
// request is sent with the shared ApiService's token. A card over the parent's dimmed
// window; a press outside it dismisses it.
class ChangePasswordDialog : public BarrierDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChangePasswordDialog)
public:
    explicit ChangePasswordDialog(ApiService& api, QWidget* parent = nullptr);

    ApiService& api() const { return _api; }
    const ChangePasswordDialogState& state() const { return _state; }

    // Opens the dialog modally and waits for it to close: true once the hub has
    // accepted the change, false after "Cancel", none when dismissed otherwise
    // (Escape, the window's close, a press outside the card).
    QCoro::Task<std::optional<bool>> run();
    // What the dialog closed with so far.
    std::optional<bool> outcome() const { return _outcome; }

private:
    // Run by "Change Password" and by Enter in the confirmation field; never raises.
    QCoro::Task<> _changePassword();
    void refresh();

    ApiService& _api;
    ChangePasswordDialogState _state;
    std::optional<bool> _outcome;

    TextField* _currentInput;
    TextField* _newInput;
    TextField* _confirmInput;
    FormError* _errorLabel;
    BusyButton* _changeButton;
};
