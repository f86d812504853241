#pragma once

#include "core/form_state.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>

class ApiService;
class BusyButton;
class FormError;
class QAbstractButton;
class TextField;
struct ContactLink;

// isLoading: a sign-in request is under way; error: shown under the password field.
class LoginScreenState : public FormState {
    Q_OBJECT
public:
    using FormState::FormState;
};

// The sign-in screen: sends the administrator's user name and password to the hub,
// stores the hub's token in the shared ApiService and calls back. Below the form it
// shows the hub's factory account and the developer's contact links.
class LoginScreen : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginScreen)
public:
    LoginScreen(ApiService& api, std::function<void(const QString&)> onLoginSuccess, QWidget* parent = nullptr);

    ApiService& api() const { return _api; }
    const std::function<void(const QString&)>& onLoginSuccess() const { return _onLoginSuccess; }
    const LoginScreenState& state() const { return _state; }

    // The user name as it is sent: the field's text without white space at its ends.
    QString username() const;
    // Back after the hub refused the session: the user name in its field, the hub's
    // message under the password field, and the focus on the password.
    void showRefusedSession(const QString& username, const QString& message);

private:
    // Run by "Sign In" and by Enter in the password field; never raises.
    QCoro::Task<> _login();
    // One round contact-link icon that opens the link's target.
    static QAbstractButton* _socialIcon(const ContactLink& link);

    QWidget* buildHintPanel();
    QWidget* buildCreditPanel();
    void refresh();

    ApiService& _api;
    const std::function<void(const QString&)> _onLoginSuccess;
    LoginScreenState _state;

    TextField* _usernameInput;
    TextField* _passwordInput;
    FormError* _errorLabel;
    BusyButton* _signInButton;
};
