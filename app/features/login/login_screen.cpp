#include "login_screen.h"

#include "core/coro.h"
#include "core/settings.h"
#include "platform/link_launcher.h"
#include "services/api_service.h"
#include "services/hub_errors.h"
#include "services/hub_record.h"
#include "ui/accessible.h"
#include "ui/busy_button.h"
#include "ui/form_error.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/scroll_area.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/tile_button.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// With the margin on both sides, the column reaches its full 400 once the page is 464 wide.
constexpr int kColumnWidth = 400;
constexpr int kEdgeMargin = 32;

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, const QString& objectName = {})
{
    QLabel* label = AppTheme::label(text, font, color);
    label->setObjectName(objectName);
    return label;
}

// A frame filled and bordered by style sheet, for one object name only so that its
// children keep their own looks.
QFrame* panel(const QString& objectName, const QColor& fill, const QColor& border, int radius, int padding)
{
    auto* frame = new QFrame;
    frame->setObjectName(objectName);
    // HexArgb keeps the opacity of both colours; the plain name of a colour would drop it and make
    // the panels solid.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                             .arg(objectName, fill.name(QColor::HexArgb), border.name(QColor::HexArgb))
                             .arg(radius));
    // The callers get this layout back with a cast to QVBoxLayout and use it unchecked, so a
    // change of its type here would hand them a null pointer.
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    return frame;
}

QWidget* logoTile()
{
    QLabel* tile = icons::tile(QStringLiteral("dns"), 40, QColor::fromRgba(palette::accent), 80, 20,
                               palette::withOpacity(palette::accent, 0.15));
    tile->setObjectName(QStringLiteral("logoTile"));
    return tile;
}

} // namespace

LoginScreen::LoginScreen(ApiService& api, std::function<void(const QString&)> onLoginSuccess, QWidget* parent)
    : QWidget(parent), _api(api), _onLoginSuccess(std::move(onLoginSuccess)),
      _usernameInput(new TextField(QStringLiteral("Username"))),
      _passwordInput(new TextField(QStringLiteral("Password"))),
      _errorLabel(new FormError(QStringLiteral("loginError"))),
      _signInButton(new BusyButton(QStringLiteral("Sign In"), 20))
{
    accessible::provide<LoginScreen, accessible::FocusedThroughProxy>();
    setObjectName(QStringLiteral("loginScreen"));
    AppTheme::setBackground(*this, palette::pageBackground);

    _usernameInput->setObjectName(QStringLiteral("usernameField"));
    _usernameInput->setLeadingIcon(QStringLiteral("person_outline"));
    _passwordInput->setObjectName(QStringLiteral("passwordField"));
    _passwordInput->setLeadingIcon(QStringLiteral("lock_outline"));
    _passwordInput->setObscured(true);

    _signInButton->setObjectName(QStringLiteral("signInButton"));
    _signInButton->setFixedHeight(48);
    _signInButton->setFont(AppTheme::font(16, QFont::DemiBold));
    _signInButton->indicator()->setObjectName(QStringLiteral("signInProgress"));

    // The column: at most 400 wide, centred, scrolled when the window is too small.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("loginColumn"));
    column->setMaximumWidth(kColumnWidth);
    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(0);
    // The gaps leave room in a 1280 x 720 page for a failure text of four lines, and
    // of one where the window frame takes its part of the 720, so that the page shows
    // no scroll bar at the default size.
    items->addWidget(logoTile(), 0, Qt::AlignHCenter);
    items->addSpacing(16);
    items->addWidget(textLabel(QStringLiteral("Drive Selvane"), AppTheme::font(28, QFont::Bold, 2),
                               QColor::fromRgba(palette::bright)),
                     0, Qt::AlignHCenter);
    items->addSpacing(4);
    items->addWidget(textLabel(QStringLiteral("Admin Panel"), AppTheme::font(14), QColor::fromRgba(palette::muted)), 0,
                     Qt::AlignHCenter);
    items->addSpacing(24);
    items->addWidget(_usernameInput);
    items->addSpacing(16);
    items->addWidget(_passwordInput);
    items->addSpacing(12);
    items->addWidget(_errorLabel);
    items->addSpacing(12);
    items->addWidget(buildHintPanel());
    items->addSpacing(20);
    items->addWidget(_signInButton);
    items->addSpacing(16);
    items->addWidget(buildCreditPanel());

    // The column takes the width up to its maximum; only then do the two spacers
    // share what is left, which centres it.
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(0);
    row->addWidget(column, 1);
    row->addStretch(0);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(kEdgeMargin, kEdgeMargin, kEdgeMargin, kEdgeMargin);
    pageLayout->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);

    auto* scroll = new ScrollArea;
    scroll->setObjectName(QStringLiteral("loginScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // An administrator can type at once: the user name takes the focus given to the screen.
    setFocusProxy(_usernameInput);
    connect(_usernameInput->edit(), &QLineEdit::returnPressed, this, [this] { _passwordInput->setFocus(); });
    connect(_passwordInput->edit(), &QLineEdit::returnPressed, this,
            [this] { coro::startDetached(_login(), QStringLiteral("Sign-in")); });
    connect(_signInButton, &QPushButton::clicked, this,
            [this] { coro::startDetached(_login(), QStringLiteral("Sign-in")); });
    connect(&_state, &ScreenState::changed, this, &LoginScreen::refresh);
}

// The texts are read from the settings once, when the screen is built, so a later change of the
// settings does not reach them.
QWidget* LoginScreen::buildHintPanel()
{
    const Settings& settings = Settings::current();
    QFrame* hint = panel(QStringLiteral("hintPanel"), QColor::fromRgba(0xFF1A3A4A),
                         palette::withOpacity(palette::accent, 0.3), 8, 12);
    auto* lines = qobject_cast<QVBoxLayout*>(hint->layout());
    const QColor secondary = palette::withOpacity(palette::bright, 0.7);
    lines->addWidget(textLabel(QStringLiteral("Default Admin Login:"), AppTheme::font(11, QFont::DemiBold),
                               QColor::fromRgba(palette::accent)));
    lines->addSpacing(4);
    lines->addWidget(textLabel(QStringLiteral("Username: %1").arg(settings.defaultUsername), AppTheme::font(12),
                               secondary, QStringLiteral("hintUsername")));
    // Without a password in the settings file there is nothing true to show.
    if (!settings.defaultPassword.isEmpty())
        lines->addWidget(textLabel(QStringLiteral("Password: %1").arg(settings.defaultPassword), AppTheme::font(12),
                                   secondary, QStringLiteral("hintPassword")));
    return hint;
}

// Holds, from top to bottom, the developer's name, an e-mail link and a row of icon links. The
// targets come from the settings, looked up by label, so the labels used here have to match those
// the settings know.
QWidget* LoginScreen::buildCreditPanel()
{
    const Settings& settings = Settings::current();
    QFrame* credit = panel(QStringLiteral("creditPanel"), palette::withOpacity(palette::accent, 0.06),
                           palette::withOpacity(palette::accent, 0.15), 12, 14);
    auto* lines = qobject_cast<QVBoxLayout*>(credit->layout());

    auto* byLine = new QHBoxLayout;
    byLine->setSpacing(6);
    byLine->addStretch();
    byLine->addWidget(icons::label(QStringLiteral("code"), 14, palette::withOpacity(palette::accent, 0.6)));
    byLine->addWidget(textLabel(QStringLiteral("Developed by %1").arg(settings.developerName),
                                AppTheme::font(12, QFont::Medium), palette::withOpacity(palette::bright, 0.5)));
    byLine->addStretch();
    lines->addLayout(byLine);
    lines->addSpacing(4);

    auto* email = new QPushButton(settings.developerEmail);
    email->setObjectName(QStringLiteral("developerEmailLink"));
    QFont emailFont = AppTheme::font(10);
    emailFont.setUnderline(true);
    email->setFont(emailFont);
    email->setCursor(Qt::PointingHandCursor);
    // The border is there from the start, only transparent, so that gaining focus changes its
    // colour and does not shift the text.
    email->setStyleSheet(QStringLiteral("QPushButton#developerEmailLink { background: transparent; color: %1; "
                                        "border: 1px solid transparent; border-radius: 4px; padding: 0 4px; "
                                        "font-weight: normal; }"
                                        "QPushButton#developerEmailLink:focus { border-color: %2; }")
                             .arg(palette::css(palette::muted, 0.7), palette::css(palette::accent)));
    // The target is copied into the handler, which therefore needs neither the settings nor this
    // function's variables when the click comes. The button is the context of the connection, so
    // the handler goes away with it.
    const QString emailTarget = settings.link(QStringLiteral("Email")).target;
    connect(email, &QPushButton::clicked, email, [emailTarget] { link_launcher::startLaunch(emailTarget); });
    lines->addWidget(email, 0, Qt::AlignHCenter);
    lines->addSpacing(12);

    auto* icons = new QHBoxLayout;
    icons->setSpacing(12);
    icons->addStretch();
    // The order of this list is the order of the icons from left to right, and also the order in
    // which they are created.
    for (const char* label : {"Portfolio", "WhatsApp Channel", "Telegram", "TikTok"})
        icons->addWidget(_socialIcon(settings.link(QString::fromLatin1(label))));
    icons->addStretch();
    lines->addLayout(icons);
    return credit;
}

// The button carries no text, so the label serves as its accessible name for screen readers. The
// same link colour is used for the icon and, at a tenth of its opacity, for the tile behind it.
QAbstractButton* LoginScreen::_socialIcon(const ContactLink& link)
{
    const QColor color = QColor::fromRgba(link.color);
    auto* button = new TileButton(palette::withOpacity(link.color, 0.10), Qt::transparent, 20, color);
    // remove() changes the string it is called on, so it works on a copy of the label; spaces are
    // taken out to give an object name of one word.
    button->setObjectName(QStringLiteral("socialIcon_") + QString(link.label).remove(u' '));
    button->setAccessibleName(link.label);
    button->setFixedSize(32, 32);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* icon = icons::label(link.icon, 16, color);
    // The icon covers the middle of the button; without this the label, not the button, would be
    // the target of a click there.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    const QString target = link.target;
    connect(button, &QAbstractButton::clicked, button, [target] { link_launcher::startLaunch(target); });
    return button;
}

// Shows the whole state each time, whatever part of it changed, so it can be called in any order
// and more than once.
void LoginScreen::refresh()
{
    _errorLabel->showError(_state.error);
    _signInButton->setBusy(_state.isLoading);
}

QString LoginScreen::username() const
{
    return _usernameInput->text().trimmed();
}

void LoginScreen::showRefusedSession(const QString& username, const QString& message)
{
    _usernameInput->setText(username);
    _state.setError(message);
    setFocusProxy(_passwordInput);
}

QCoro::Task<> LoginScreen::_login()
{
    const QString username = this->username();
    const QString password = _passwordInput->text(); // exactly as typed
    if (username.isEmpty() || password.isEmpty()) {
        _state.setError(QStringLiteral("Enter username and password"));
        co_return;
    }

    QPointer self(this);
    _state.startRequest();
    try {
        const QJsonObject body{{QStringLiteral("username"), username}, {QStringLiteral("password"), password}};
        const QJsonObject reply = co_await _api.post(QStringLiteral("/api/auth/login"), body);
        if (!self)
            co_return;
        const QString token = hub_record::requiredText(reply, QStringLiteral("token"));
        // Stored first, so that whatever the callback starts already carries it.
        _api.setToken(token);
        // A copy: the callback may end this screen while it runs.
        const auto onLoginSuccess = _onLoginSuccess;
        onLoginSuccess(token);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self)
            _state.setError(text);
    }
    if (self)
        _state.endRequest();
}
