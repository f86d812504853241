#include "splash_view.h"

#include "boot_progress_bar.h"
#include "boot_state.h"
#include "ui/accessible.h"
#include "ui/curves.h"
#include "ui/icons.h"
#include "ui/palette.h"
#include "ui/theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>

namespace {

constexpr QRgb kBackground = 0xFF0A0E1A;
constexpr int kTileSize = 120;
constexpr int kBarMargin = 60;

// The value of an interval of the clock: 0 up to its start, 1 from its end on, the
// curve in between.
double interval(double t, double start, double end, const QEasingCurve& curve)
{
    // The two end checks come before the division, so an interval with equal ends cannot divide by
    // zero and the curve is asked only about points strictly inside.
    if (t <= start)
        return 0.0;
    if (t >= end)
        return 1.0;
    // At t = 0.5 in the interval from 0.4 to 0.8 the curve is read at 0.25.
    return curve.valueForProgress((t - start) / (end - start));
}

} // namespace

// The activity dot: it brightens once, over its first second, and then stays. It
// is decoration; the status line beside it says what is going on.
class PulsingDot : public QWidget {
    Q_OBJECT
public:
    explicit PulsingDot(QWidget* parent) : QWidget(parent), _pulse(curves::clock(this, std::chrono::seconds(1)))
    {
        accessible::provide<PulsingDot, accessible::Hidden>();
        // The side is 22: 10 for the dot and 6 of glow on either side, since painting stops at the
        // widget's edge.
        setFixedSize(kDiameter + 2 * kGlow, kDiameter + 2 * kGlow);
        connect(_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        _pulse->start();
    }

    static constexpr int kDiameter = 10;
    static constexpr int kGlow = 6;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double v = _pulse->currentValue().toDouble();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QPointF centre = QRectF(rect()).center();
        // The glow: accent fading out over the blur radius around the dot.
        QRadialGradient glow(centre, kDiameter / 2.0 + kGlow);
        // The glow is strongest at the dot's rim: 10 / 22 of the gradient's radius of 11 is 5, the
        // radius of the dot.
        glow.setColorAt(kDiameter / (kDiameter + 2.0 * kGlow), palette::withOpacity(palette::accent, 0.2 * v));
        glow.setColorAt(1.0, palette::withOpacity(palette::accent, 0.0));
        painter.setBrush(glow);
        painter.drawEllipse(centre, kDiameter / 2.0 + kGlow, kDiameter / 2.0 + kGlow);
        // The dot starts at an opacity of 0.3, so it can be seen before the clock has moved, and
        // reaches 1.0 when v does.
        painter.setBrush(palette::withOpacity(palette::accent, 0.3 + 0.7 * v));
        painter.drawEllipse(centre, kDiameter / 2.0, kDiameter / 2.0);
    }

private:
    QVariantAnimation* _pulse;
};

// The rounded box around the status line, tinted by the look.
class StatusPill : public QWidget {
public:
    explicit StatusPill(QWidget* parent = nullptr) : QWidget(parent) { setObjectName(QStringLiteral("statusPill")); }

    void setFailed(bool failed)
    {
        _failed = failed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRgb tint = _failed ? palette::danger : palette::accent;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette::withOpacity(tint, _failed ? 0.20 : 0.15), 1));
        painter.setBrush(palette::withOpacity(tint, _failed ? 0.10 : 0.08));
        // A 1-pixel pen is centred on its path, so the box is drawn half a pixel in; otherwise the
        // outer half of the line would be cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A low pill gets fully round ends: a widget 31 high has a box of 30 and a radius of 15,
        // while from a box height of 40 the radius stays at 20.
        const double radius = std::min(20.0, box.height() / 2);
        painter.drawRoundedRect(box, radius, radius);
    }

private:
    bool _failed = false;
};

// On the 3 s clock the logo fades in until 0.9 s and scales until 1.2 s, the title follows from
// 1.2 to 2.4 s and the status block from 1.8 to 3 s. At t = 0.7 the title is three quarters
// through its interval and the status block one quarter.
SplashEntrance SplashEntrance::at(double t)
{
    static const QEasingCurve elastic = curves::elasticOut(0.4);
    static const QEasingCurve in = curves::easeIn();
    // The values fill the struct by position, so this order must match the order of its fields;
    // all are doubles and a swap would still compile.
    return {interval(t, 0.0, 0.4, elastic), interval(t, 0.0, 0.3, in), interval(t, 0.4, 0.8, in),
            interval(t, 0.6, 1.0, in)};
}

void HexLogoPainter::paint(QPainter& painter, const QSizeF& size)
{
    const QPointF centre(size.width() / 2, size.height() / 2);
    const auto hexagon = [&](double radius) {
        QPainterPath path;
        for (int i = 0; i < 6; ++i) {
            // The angles run from -30 degrees in steps of 60, which puts one vertex straight up,
            // one straight down and a vertical side at left and right.
            const double angle = i * M_PI / 3 - M_PI / 6;
            const QPointF vertex(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
            if (i == 0)
                path.moveTo(vertex);
            else
                path.lineTo(vertex);
        }
        path.closeSubpath();
        return path;
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Both radii follow the width alone, also in an area that is not square.
    painter.setPen(QPen(palette::withOpacity(palette::accent, 0.06), 1.5));
    // For the 116-unit area that paintEvent passes in, the radii are about 44 and 29.
    painter.drawPath(hexagon(0.38 * size.width()));
    painter.setPen(QPen(palette::withOpacity(palette::accent, 0.03), 1.0));
    painter.drawPath(hexagon(0.25 * size.width()));
    painter.restore();
}

SplashView::SplashView(QWidget* parent)
    : QWidget(parent), _logoSlot(new QWidget), _titleEffect(new QGraphicsOpacityEffect(this)),
      _statusEffect(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("splashView"));
    AppTheme::setBackground(*this, kBackground);

    _logoSlot->setObjectName(QStringLiteral("logoTile"));
    _logoSlot->setFixedSize(kTileSize, kTileSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretches 2, 1 and 1 share the spare height: half goes above the logo and a quarter to
    // each side of the status block.
    layout->addStretch(2);
    layout->addWidget(_logoSlot, 0, Qt::AlignHCenter);
    layout->addSpacing(28);
    layout->addWidget(buildTitleBlock());
    layout->addStretch(1);
    layout->addWidget(buildStatusBlock());
    layout->addStretch(1);
    // Without this the effects would show both blocks at Qt's default opacity until the first
    // clock value arrives.
    setEntrance(0.0);
}

QWidget* SplashView::buildTitleBlock()
{
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("titleBlock"));
    // An effect belongs to one widget at a time, and that widget takes ownership, so each block
    // needs its own.
    block->setGraphicsEffect(_titleEffect);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(AppTheme::label(QStringLiteral("Drive Selvane"), AppTheme::font(32, QFont::Bold, 3),
                                      QColor::fromRgba(palette::bright)),
                      0, Qt::AlignHCenter);
    column->addWidget(AppTheme::label(QStringLiteral("ADMIN PANEL"), AppTheme::font(14, QFont::DemiBold, 8),
                                      palette::withOpacity(palette::accent, 0.8)),
                      0, Qt::AlignHCenter);
    return block;
}

QWidget* SplashView::buildStatusBlock()
{
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("statusBlock"));
    block->setGraphicsEffect(_statusEffect);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(kBarMargin, 0, kBarMargin, 0);
    column->setSpacing(0);

    _pill = new StatusPill;
    auto* row = new QHBoxLayout(_pill);
    // The dot's glow stands around it: the margins and the gap count from its edge.
    row->setContentsMargins(16 - PulsingDot::kGlow, 10, 20, 10);
    row->setSpacing(10 - PulsingDot::kGlow);
    _dot = new PulsingDot(_pill);
    _errorIcon = icons::label(QStringLiteral("error_outline"), 16, QColor::fromRgba(palette::danger), _pill);
    _statusLabel = AppTheme::label({}, AppTheme::font(13, QFont::Normal, 0.5), Qt::white);
    _statusLabel->setObjectName(QStringLiteral("statusText"));
    _errorIcon->setObjectName(QStringLiteral("errorIcon"));
    _errorIcon->setContentsMargins(PulsingDot::kGlow, 0, PulsingDot::kGlow, 0);
    _errorIcon->setFixedSize(16 + 2 * PulsingDot::kGlow, 16);
    row->addWidget(_dot);
    row->addWidget(_errorIcon);
    row->addWidget(_statusLabel);
    column->addWidget(_pill, 0, Qt::AlignHCenter);
    // Under the status line of a failed boot: why, in the hub's words.
    _failureDetail = AppTheme::label({}, AppTheme::font(12), palette::withOpacity(palette::bright, 0.7));
    _failureDetail->setObjectName(QStringLiteral("failureDetail"));
    _failureDetail->setTextFormat(Qt::PlainText);
    _failureDetail->setAlignment(Qt::AlignCenter);
    _failureDetail->setContentsMargins(0, 10, 0, 0);
    column->addWidget(_failureDetail, 0, Qt::AlignHCenter);

    column->addSpacing(24);
    _bar = new BootProgressBar(block);
    column->addWidget(_bar);
    _percentLabel = AppTheme::label({}, AppTheme::font(20, QFont::DemiBold), QColor::fromRgba(palette::accent));
    _percentLabel->setObjectName(QStringLiteral("downloadPercent"));
    _percentLabel->setContentsMargins(0, 8, 0, 0);
    column->addWidget(_percentLabel, 0, Qt::AlignHCenter);

    // The failure look: the way to boot again.
    _tryAgain = new QPushButton(QStringLiteral("Try Again"), block);
    _tryAgain->setObjectName(QStringLiteral("tryAgainButton"));
    _tryAgain->setCursor(Qt::PointingHandCursor);
    connect(_tryAgain, &QPushButton::clicked, this, &SplashView::tryAgainClicked);
    column->addSpacing(16);
    column->addWidget(_tryAgain, 0, Qt::AlignHCenter);

    column->addSpacing(12);
    column->addWidget(AppTheme::label(QStringLiteral("Developed by Dervalo"), AppTheme::font(11, QFont::Normal, 1),
                                      palette::withOpacity(palette::muted, 0.6)),
                      0, Qt::AlignHCenter);
    return block;
}

void SplashView::setEntrance(double t)
{
    _entrance = SplashEntrance::at(t);
    _titleEffect->setOpacity(_entrance.titleOpacity);
    _statusEffect->setOpacity(_entrance.statusOpacity);
    // The tile is painted by this widget, so it needs its own repaint. One tile size is added on
    // every side, giving 360 by 360, because the elastic curve takes the scale above 1 and the old
    // picture must be covered too.
    update(_logoSlot->geometry().adjusted(-kTileSize, -kTileSize, kTileSize, kTileSize));
}

void SplashView::display(const AdminSplashScreenState& state)
{
    const bool failed = state.bootFailed;
    _pill->setFailed(failed);
    _dot->setVisible(!failed);
    _errorIcon->setVisible(failed);
    _statusLabel->setText(state.statusText);
    _statusLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                    .arg(failed ? palette::css(palette::danger) : palette::css(palette::bright, 0.7)));
    _bar->setProgress(state.downloadProgress, failed);
    _failureDetail->setText(state.failureDetail);
    _failureDetail->setVisible(failed && !state.failureDetail.isEmpty());
    _tryAgain->setVisible(failed);
    if (failed && !_tryAgain->hasFocus())
        _tryAgain->setFocus();

    const double progress = state.downloadProgress;
    const bool showPercent = progress >= 0.0 && progress < 1.0;
    _percentLabel->setVisible(showPercent);
    if (showPercent)
        _percentLabel->setText(BootProgressBar::percentText(progress));
}

void SplashView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Before the entrance starts the tile is invisible; drawing it would still load the
    // icon font into the first frame.
    if (_entrance.logoOpacity <= 0.0 || _entrance.logoScale <= 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // This multiplies with the alpha of each colour below: at a logo opacity of 0.5 the 0.12 fill
    // is drawn at 0.06.
    painter.setOpacity(_entrance.logoOpacity);
    const QPointF centre = QRectF(_logoSlot->geometry()).center();
    // The origin moves to the tile's centre for the scaling and then back by half a tile, so the
    // tile grows about its middle while the drawing below uses coordinates from 0 to 120.
    painter.translate(centre);
    painter.scale(_entrance.logoScale, _entrance.logoScale);
    painter.translate(-kTileSize / 2.0, -kTileSize / 2.0);

    const QRectF tile(0, 0, kTileSize, kTileSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::withOpacity(palette::accent, 0.12));
    painter.drawRoundedRect(tile, 30, 30);
    painter.save();
    painter.translate(2, 2);
    HexLogoPainter::paint(painter, tile.adjusted(2, 2, -2, -2).size());
    painter.restore();
    // The 2-unit edge, drawn inside the tile.
    painter.setPen(QPen(palette::withOpacity(palette::accent, 0.25), 2));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks by 1 along with the inset, which keeps the edge's corners concentric with
    // those of the fill.
    painter.drawRoundedRect(tile.adjusted(1, 1, -1, -1), 29, 29);
    icons::draw(painter, tile, QStringLiteral("admin_panel_settings"), 48, QColor::fromRgba(palette::accent));
}

#include "splash_view.moc"
