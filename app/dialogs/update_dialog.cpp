#include "update_dialog.h"

#include "core/coro.h"
#include "core/shown_text.h"
#include "platform/link_launcher.h"
#include "platform/platform.h"
#include "ui/form_error.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/scroll_area.h"
#include "ui/theme.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr int kCardWidth = 400;
constexpr int kBadgeSize = 72;
constexpr int kIconSize = 36;
// The card's width inside its margins.
constexpr int kContentWidth = kCardWidth - 2 * 24;
// The changelog comes from the hub: beyond this it scrolls instead of growing the card.
constexpr int kChangelogMaxHeight = 220;
// Texts from the hub are cut to these lengths before they are laid out: a changelog of
// megabytes would hold the event loop while it is measured.
constexpr qsizetype kChangelogMaxLength = 10000;
constexpr qsizetype kVersionMaxLength = 200;
constexpr qsizetype kAddressMaxLength = 300;
constexpr int kFocusRing = 1;
constexpr int kProgressSteps = 1000;

std::function<void(int)>& processExit()
{
    static std::function<void(int)> exit;
    return exit;
}

// Only a web address with a host goes to the system. A hub must not be able to make
// the console open a file, run a program or a script: file:, bare and UNC paths,
// javascript: and the like open nothing. Parsed tolerantly, so that spaces and other
// characters a browser would encode are encoded rather than lost.
std::optional<QUrl> webAddress(const QString& text)
{
    const QUrl url(text);
    const bool web = url.scheme() == u"http" || url.scheme() == u"https";
    if (!url.isValid() || !web || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// Hands a web address to the system's opener as one piece, with no command interpreter
// between; true once the system has it. Nothing else is tried when it cannot open it.
QCoro::Task<bool> handOver(QString text)
{
    const std::optional<QUrl> url = webAddress(text);
    const std::shared_ptr<LinkLauncher> launcher = link_launcher::native();
    if (!url || !launcher)
        co_return false;
    bool handedOver = false;
    try {
        handedOver = co_await launcher->launch(*url);
    } catch (...) {
        // Reported as not handed over.
    }
    co_return handedOver;
}

// A raised button in one colour with a leading icon.
QPushButton* filledButton(const QString& text, const QString& icon, QRgb fill, const QString& objectName)
{
    auto* button = new QPushButton(
        icons::icon(icon, 18, QColor::fromRgba(palette::bright), palette::withOpacity(palette::bright, 0.38)), text);
    button->setObjectName(objectName);
    button->setIconSize(QSize(18, 18));
    const QColor color = QColor::fromRgba(fill);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %3; }"
                       " QPushButton:hover { background: %2; }")
            .arg(color.name(QColor::HexArgb), color.lighter(115).name(QColor::HexArgb), palette::css(palette::bright)));
    return button;
}

QLabel* phaseIcon(const QString& name, QRgb color, const QString& objectName)
{
    QLabel* icon = icons::label(name, kIconSize, QColor::fromRgba(color));
    icon->setObjectName(objectName);
    return icon;
}

QLabel* wrapped(QLabel* label, const QString& objectName)
{
    label->setObjectName(objectName);
    label->setWordWrap(true);
    return label;
}

// "What's new:" over the changelog. The changelog comes from the hub: beyond a few
// lines it scrolls, and can then take the focus to be scrolled by keyboard.
QFrame* changelogBox(const QString& text)
{
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("changelogBox"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(AppTheme::label(QStringLiteral("What's new:"), AppTheme::font(14, QFont::DemiBold),
                                      QColor::fromRgba(palette::bright)));
    QLabel* changelog = wrapped(
        AppTheme::label(cutText(text, kChangelogMaxLength), AppTheme::font(13), QColor::fromRgba(palette::bodyText)),
        QStringLiteral("updateChangelog"));
    changelog->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* scroll = new ScrollArea;
    scroll->setObjectName(QStringLiteral("changelogScroll"));
    scroll->setAccessibleName(QStringLiteral("What's new"));
    scroll->setWidget(changelog);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The focus shows as a ring in a border that is always there, unseen without it.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { border: %1px solid transparent; border-radius: 4px; }"
                                         " QScrollArea:focus { border-color: %2; }")
                              .arg(kFocusRing)
                              .arg(palette::css(palette::accent)));
    const int height = changelog->heightForWidth(kContentWidth - 2 * 16 - 2 * kFocusRing);
    scroll->setFixedHeight(std::clamp(height, 0, kChangelogMaxHeight) + 2 * kFocusRing);
    scroll->setFocusPolicy(height > kChangelogMaxHeight ? Qt::StrongFocus : Qt::NoFocus);
    layout->addWidget(scroll);
    return box;
}

// The next page of the phase stack: a column without margins.
QVBoxLayout* phasePage(QStackedWidget& stack, int spacing)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    stack.addWidget(page);
    return layout;
}

} // namespace

void UpdateDialog::setProcessExit(std::function<void(int code)> exit)
{
    processExit() = std::move(exit);
}

UpdateDialog::UpdateDialog(UpdateOffer offer, QWidget* parent, const Timings& timings)
    : BarrierDialog(parent), _offer(std::move(offer)), _exitDelay(timings.exitDelay), _state(timings.updateProgressTick)
{
    const QRgb tint = _offer.forced ? palette::danger : palette::accent;
    const QString offerTitle = _offer.forced ? QStringLiteral("Update Required") : QStringLiteral("Update Available");
    setObjectName(QStringLiteral("updateDialog"));
    setStyleSheet(QStringLiteral("QFrame#updateCard { background: %1; border-radius: 20px; }"
                                 " QFrame#updateBadge { background: %5; border: 1px solid %6; border-radius: 20px; }"
                                 " QFrame#changelogBox { background: %2; border-radius: 12px; }"

                                 " QProgressBar { background: %3; border: none; border-radius: 4px; }"
                                 " QProgressBar::chunk { background: %4; border-radius: 4px; }")
                      .arg(palette::css(palette::surface), palette::css(palette::pageBackground),
                           palette::css(palette::fieldFill), palette::css(palette::accent), palette::css(tint, 0.15),
                           palette::css(tint, 0.3)));

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("updateCard"));
    card->setFixedWidth(kCardWidth);

    auto* badge = new QFrame;
    badge->setObjectName(QStringLiteral("updateBadge"));
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    _offerIcon = phaseIcon(QStringLiteral("system_update"), tint, QStringLiteral("offerIcon"));
    _downloadingIcon = phaseIcon(QStringLiteral("download"), tint, QStringLiteral("downloadingIcon"));
    _completeIcon = phaseIcon(QStringLiteral("check_circle"), palette::success, QStringLiteral("completeIcon"));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    for (QLabel* icon : {_offerIcon, _downloadingIcon, _completeIcon})
        badgeLayout->addWidget(icon, 0, Qt::AlignCenter);

    const QFont titleFont = AppTheme::font(22, QFont::Bold);
    _offerTitle =
        AppTheme::label(offerTitle, titleFont, QColor::fromRgba(_offer.forced ? palette::danger : palette::bright));
    _offerTitle->setObjectName(QStringLiteral("offerTitle"));
    _completeTitle =
        AppTheme::label(QStringLiteral("Download Complete"), titleFont, QColor::fromRgba(palette::success));
    _completeTitle->setObjectName(QStringLiteral("completeTitle"));
    // One line however long the hub's version: the card's buttons stay on it.
    QLabel* version = AppTheme::label(QString(), AppTheme::font(14), QColor::fromRgba(palette::muted));
    version->setObjectName(QStringLiteral("updateVersion"));
    AppTheme::setFittedText(*version, u'v' + _offer.latestVersion, kVersionMaxLength, kContentWidth);
    version->setAlignment(Qt::AlignCenter);

    _progressBar = new QProgressBar;
    _progressBar->setObjectName(QStringLiteral("updateProgressBar"));
    _progressBar->setAccessibleName(QStringLiteral("Download progress"));
    _progressBar->setRange(0, kProgressSteps);
    _progressBar->setTextVisible(false);
    _progressBar->setFixedHeight(8);
    _progressText = AppTheme::label(QString(), AppTheme::font(13), QColor::fromRgba(palette::muted));
    _progressText->setObjectName(QStringLiteral("updateProgressText"));

    QLabel* completeText =
        wrapped(AppTheme::label(QStringLiteral("Update downloaded. The app will restart to install."),
                                AppTheme::font(14), QColor::fromRgba(palette::muted)),
                QStringLiteral("updateCompleteText"));
    completeText->setAlignment(Qt::AlignCenter);
    _installError = new FormError(QStringLiteral("installError"));
    _installError->setAlignment(Qt::AlignCenter);
    // Read-only: it can be selected and copied, and a long address scrolls within it.
    _installAddress = new QLineEdit(cutText(_offer.downloadUrl, kAddressMaxLength));
    _installAddress->setObjectName(QStringLiteral("installAddress"));
    _installAddress->setAccessibleName(QStringLiteral("Download address"));
    _installAddress->setReadOnly(true);
    _installAddress->setCursorPosition(0);
    _installAddress->setFont(AppTheme::monospace(12));
    _installAddress->setStyleSheet(
        QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %2; border-radius: 6px;"
                       " padding: 4px 8px; } QLineEdit:focus { border-color: %3; }")
            .arg(palette::css(palette::bodyText), palette::css(palette::fieldFill), palette::css(palette::accent)));
    // Its room is kept, as the error's is: the card keeps one height.
    QSizePolicy keepRoom = _installAddress->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    _installAddress->setSizePolicy(keepRoom);
    _installAddress->hide();

    auto* offerButtons = new QHBoxLayout;
    offerButtons->setSpacing(8);
    offerButtons->addStretch();
    if (!_offer.forced) {
        auto* later = new QPushButton(QStringLiteral("Later"));
        later->setObjectName(QStringLiteral("laterButton"));
        later->setFlat(true);
        later->setStyleSheet(QStringLiteral("color: %1;").arg(palette::css(palette::muted)));
        connect(later, &QPushButton::clicked, this, &UpdateDialog::reject);
        offerButtons->addWidget(later);
    }
    _mainButton = filledButton(_offer.forced ? QStringLiteral("Update Now") : QStringLiteral("Download"),
                               QStringLiteral("download"), tint, QStringLiteral("downloadButton"));
    connect(_mainButton, &QPushButton::clicked, this, &UpdateDialog::_startDownload);
    offerButtons->addWidget(_mainButton);

    // "&&" shows one ampersand rather than marking a shortcut.
    _installButton = filledButton(QStringLiteral("Restart && Install"), QStringLiteral("restart_alt"), palette::accent,
                                  QStringLiteral("installButton"));
    connect(_installButton, &QPushButton::clicked, this,
            [this] { coro::startDetached(_installUpdate(), QStringLiteral("Restart & Install")); });

    // One page per phase, in the order of the phases. The stack is as tall as its
    // tallest page, so the card keeps one height. Each page starts right under the
    // version line and keeps its buttons to the card's bottom edge; the height a
    // shorter page does not need lies between the two.
    _phases = new QStackedWidget;
    _phases->setObjectName(QStringLiteral("updatePhases"));
    QVBoxLayout* offerPage = phasePage(*_phases, 24);
    offerPage->addWidget(changelogBox(_offer.changelog));
    offerPage->addStretch();
    offerPage->addLayout(offerButtons);

    QVBoxLayout* downloadingPage = phasePage(*_phases, 10);
    downloadingPage->addWidget(_progressBar);
    downloadingPage->addWidget(_progressText, 0, Qt::AlignHCenter);
    downloadingPage->addStretch();

    QVBoxLayout* completePage = phasePage(*_phases, 0);
    completePage->addWidget(completeText);
    completePage->addStretch();
    completePage->addSpacing(16);
    completePage->addWidget(_installError);
    completePage->addWidget(_installAddress);
    completePage->addSpacing(8);
    completePage->addWidget(_installButton);

    auto* content = new QVBoxLayout(card);
    content->setContentsMargins(24, 28, 24, 24);
    content->setSpacing(0);
    content->addWidget(badge, 0, Qt::AlignHCenter);
    content->addSpacing(20);
    content->addWidget(_offerTitle, 0, Qt::AlignHCenter);
    content->addWidget(_completeTitle, 0, Qt::AlignHCenter);
    content->addSpacing(6);
    content->addWidget(version);
    content->addSpacing(20);
    content->addWidget(_phases, 1);

    setCard(card);
    connect(&_state, &ScreenState::changed, this, &UpdateDialog::refresh);
    refresh();
    setFirstFocus(_mainButton);
}

bool UpdateDialog::mayBeDismissed() const
{
    // A forced update can be left only once its download has finished.
    return !_offer.forced || _state.downloadFinished;
}

void UpdateDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Cancel) && !mayBeDismissed()) {
        event->accept();
        return;
    }
    BarrierDialog::keyPressEvent(event);
}

void UpdateDialog::closeEvent(QCloseEvent* event)
{
    if (!mayBeDismissed()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void UpdateDialog::done(int result)
{
    _state.stopProgress();
    QDialog::done(result);
}

void UpdateDialog::_startDownload()
{
    _state.startDownload();
}

QCoro::Task<> UpdateDialog::_installUpdate()
{
    QPointer self(this);
    // One hand-over at a time, and one end: a second press would open the address again.
    _installButton->setEnabled(false);
    _installError->showError(std::nullopt);
    _installAddress->hide();
    const std::chrono::milliseconds exitDelay = _exitDelay;
    if (!_offer.downloadUrl.isEmpty()) {
        const bool handedOver = co_await handOver(_offer.downloadUrl);
        if (!handedOver) {
            // Nothing was opened: the console stays, and the administrator is told.
            if (self) {
                _installError->showError(QStringLiteral("Could not open the download address"));
                _installAddress->show();
                _installButton->setEnabled(true);
                _installButton->setFocus();
            }
            co_return;
        }
    }
    // The end comes once the address is with the system, or when there is none; also
    // when the dialog is closed meanwhile.
    QTimer::singleShot(exitDelay, Qt::PreciseTimer, QCoreApplication::instance(), [] {
        if (processExit())
            processExit()(0);
        else
            platform::exitProcess(0);
    });
}

void UpdateDialog::refresh()
{
    using Phase = UpdateDialogState::Phase;
    const Phase phase = _state.phase();
    _offerIcon->setVisible(phase == Phase::Offer);
    _downloadingIcon->setVisible(phase == Phase::Downloading);
    _completeIcon->setVisible(phase == Phase::Complete);
    _offerTitle->setVisible(phase != Phase::Complete);
    _completeTitle->setVisible(phase == Phase::Complete);
    _phases->setCurrentIndex(int(phase));
    // A screen reader names the window by the phase's title.
    const QString title = (phase == Phase::Complete ? _completeTitle : _offerTitle)->text();
    setWindowTitle(title);
    setAccessibleName(title);

    if (phase == Phase::Downloading) {
        _progressBar->setValue(qRound(_state.progress * kProgressSteps));
        _progressText->setText(QStringLiteral("%1% \u2014 Downloading...").arg(_state.percent()));
    }
    if (phase == Phase::Complete && !_installButton->hasFocus())
        _installButton->setFocus();
}
