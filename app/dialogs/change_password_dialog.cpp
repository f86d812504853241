/*
 * Shows a modal form for the current and the new password, checks the input locally and then posts
 * the change to the hub. run() waits until the dialog closes, while the button or Enter in the
 * last field starts _changePassword. A successful change records its outcome and closes the
 * dialog; a failure leaves it open, and its text reaches the label through _state's changed
 * signal.
 */
#include "change_password_dialog.h"

#include "core/coro.h"
#include "services/api_service.h"
#include "services/hub_errors.h"
#include "ui/busy_button.h"
#include "ui/form_error.h"
#include "ui/modal.h"
#include "ui/text_field.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TextField* hiddenField(const QString& label, const QString& objectName)
{
    auto* field = new TextField(label);
    field->setObjectName(objectName);
    field->setObscured(true);
    return field;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(ApiService& api, QWidget* parent)
    : BarrierDialog(parent), _api(api),
      _currentInput(hiddenField(QStringLiteral("Current Password"), QStringLiteral("currentPasswordField"))),
      _newInput(hiddenField(QStringLiteral("New Password (min 4 chars)"), QStringLiteral("newPasswordField"))),
      _confirmInput(hiddenField(QStringLiteral("Confirm New Password"), QStringLiteral("confirmPasswordField"))),
      _errorLabel(new FormError(QStringLiteral("changePasswordError"))),
      _changeButton(new BusyButton(QStringLiteral("Change Password"), 16))
{
    const QString title = QStringLiteral("🔑 Change Password");
    setObjectName(QStringLiteral("changePasswordDialog"));
    setWindowTitle(title);
    setBarrierDismissible(true);

    auto* titleLabel = new QLabel(title);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("changePasswordTitle"));
    titleLabel->setFont(AppTheme::font(20, QFont::Medium));

    auto* content = new QWidget;
    content->setFixedWidth(320);
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    // The fields were created without a parent; adding them to this layout makes the content
    // widget their owner.
    fields->addWidget(_currentInput);
    fields->addWidget(_newInput);
    fields->addWidget(_confirmInput);
    fields->addWidget(_errorLabel);

    // Enter runs the change from the confirmation field only: no button is the
    // dialog's default.
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    _changeButton->setObjectName(QStringLiteral("changePasswordButton"));
    _changeButton->indicator()->setObjectName(QStringLiteral("changePasswordProgress"));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(_changeButton);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("changePasswordCard"));
    AppTheme::makeCard(*card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(0);
    layout->addWidget(titleLabel);
    layout->addSpacing(20);
    layout->addWidget(content);
    layout->addSpacing(24);
    layout->addLayout(actions);
    setCard(card);

    // A signal handler cannot wait for a coroutine, so the change runs on by itself and any
    // failure that escapes it is logged.
    connect(_confirmInput->edit(), &QLineEdit::returnPressed, this,
            [this] { coro::startDetached(_changePassword(), QStringLiteral("Change password")); });
    connect(_changeButton, &QPushButton::clicked, this,
            [this] { coro::startDetached(_changePassword(), QStringLiteral("Change password")); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Set before reject(), so that the outcome is in place when run() reads it after the
        // close.
        _outcome = false;
        reject();
    });
    connect(&_state, &ScreenState::changed, this, &ChangePasswordDialog::refresh);
}

// Gives true after a successful change, false after Cancel, and no value when the dialog is closed
// in another way or destroyed while it is shown.
QCoro::Task<std::optional<bool>> ChangePasswordDialog::run()
{
    // Clears the result of an earlier run, which a close without a choice would otherwise report
    // again.
    _outcome.reset();
    // The dialog may be deleted during the wait, and _outcome is a member, so it is read only
    // while the pointer still holds.
    QPointer self(this);
    co_await ui::showModal(*this);
    co_return self ? _outcome : std::nullopt;
}

void ChangePasswordDialog::refresh()
{
    _errorLabel->showError(_state.error);
    _changeButton->setBusy(_state.isLoading);
}

QCoro::Task<> ChangePasswordDialog::_changePassword()
{
    // Exactly as typed: none of the three is trimmed.
    const QString current = _currentInput->text();
    const QString newPassword = _newInput->text();
    const QString confirmation = _confirmInput->text();
    QString problem;
    // The first failed check decides the message: a new password "abc" with the confirmation "abd"
    // reports the length, not the mismatch. An empty confirmation passes this test and fails the
    // comparison below.
    if (current.isEmpty() || newPassword.isEmpty())
        problem = QStringLiteral("Fill all fields");
    else if (newPassword.size() < 4) // UTF-16 code units
        problem = QStringLiteral("New password must be at least 4 characters");
    else if (newPassword != confirmation)
        problem = QStringLiteral("New passwords do not match");
    if (!problem.isEmpty()) {
        // No request has started yet, so there is no loading state to end.
        _state.setError(problem);
        co_return;
    }

    // Guards the code after the wait: the dialog may be gone when the reply arrives, and its
    // members must not be touched then.
    QPointer self(this);
    _state.startRequest();
    try {
        const QJsonObject body{{QStringLiteral("currentPassword"), current},
                               {QStringLiteral("newPassword"), newPassword}};
        co_await _api.post(QStringLiteral("/api/auth/change-password"), body);
        // A dialog closed meanwhile ("Cancel") is left alone.
        if (!self || !isVisible())
            co_return;
        _outcome = true;
        accept();
        co_return;
    } catch (...) {
        // The text is cut to its display length first, then each "Exception: " is taken out:
        // "Exception: Wrong password" shows as "Wrong password".
        const QString text = errorText(std::current_exception()).remove(QStringLiteral("Exception: "));
        if (self && isVisible())
            _state.setError(text);
    }
    // Only a failure gets this far, since the successful path returns inside the try block. The
    // error and the end of loading are set in the same event-loop turn, so one refresh draws both.
    if (self && isVisible())
        _state.endRequest();
}
