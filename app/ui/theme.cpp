#include "theme.h"

#include "core/shown_text.h"
#include "palette.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>

namespace {

QString styleSheetText()
{
    using namespace palette;
    // Raised buttons are the default push button; flat ones are the text buttons.
    // The keyboard focus draws a ring in the border, which is there unseen all the
    // time so that the focus does not move the label; the style's own focus frame
    // (dotted, or a band inside) is not drawn.
    return QStringLiteral(R"(
QWidget { color: %1; }
QAbstractButton, QTabBar { outline: none; }
QDialog { background: %2; border-radius: 12px; }
QDialog[barrier="true"] { background: transparent; border-radius: 0; }
QPushButton {
    background: %3; color: %1; border: 2px solid transparent; border-radius: 8px;
    padding: 10px 22px; font-weight: 600; background-clip: border;
}
QPushButton:hover { background: %4; }
QPushButton:pressed { background: %5; }
QPushButton:focus { border-color: %1; }
QPushButton:disabled { background: %6; color: %7; }
QPushButton[flat="true"] { background: transparent; color: %3; padding: 6px 10px; }
QPushButton[flat="true"]:hover { background: %8; }
QPushButton[flat="true"]:focus { border-color: %3; }
QFrame[card="true"] { background: %2; border-radius: 12px; border-bottom: %11px solid %12; }
QFrame[appBar="true"] { background: %2; color: %1; }
QFrame[divider="true"] { background: %9; border: none; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QToolTip { background: %9; color: %1; border: none; padding: 4px 8px; }
QScrollBar:vertical { background: transparent; width: 8px; }
QScrollBar::handle:vertical { background: %10; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }
)")
        .arg(css(bright), css(surface), css(accent), css(accentHover), css(accentPressed), css(bright, 0.12),
             css(bright, 0.38), css(accent, 0.08), css(fieldFill), css(muted, 0.6))
        .arg(cardShadeOffset)
        .arg(css(cardShade));
}

// Return and keypad Enter press the focused button, as Space does. Held down, the key
// presses it once.
class ReturnPressesFocusedButton : public QObject {
public:
    static inline const QString kName = QStringLiteral("returnPressesFocusedButton");

    explicit ReturnPressesFocusedButton(QObject* parent) : QObject(parent) { setObjectName(kName); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

} // namespace

Theme AppTheme::darkTheme()
{
    using namespace palette;
    QPalette p;
    p.setColor(QPalette::Window, QColor::fromRgba(pageBackground));
    p.setColor(QPalette::WindowText, QColor::fromRgba(bright));
    p.setColor(QPalette::Base, QColor::fromRgba(fieldFill));
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(surface));
    p.setColor(QPalette::Text, QColor::fromRgba(bright));
    p.setColor(QPalette::PlaceholderText, QColor::fromRgba(muted));
    p.setColor(QPalette::Button, QColor::fromRgba(accent));
    p.setColor(QPalette::ButtonText, QColor::fromRgba(bright));
    p.setColor(QPalette::BrightText, QColor::fromRgba(bright));
    p.setColor(QPalette::Highlight, withOpacity(accent, 0.4));
    p.setColor(QPalette::HighlightedText, QColor::fromRgba(bright));
    p.setColor(QPalette::Link, QColor::fromRgba(accent));
    p.setColor(QPalette::ToolTipBase, QColor::fromRgba(fieldFill));
    p.setColor(QPalette::ToolTipText, QColor::fromRgba(bright));
    p.setColor(QPalette::Mid, QColor::fromRgba(fieldFill));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgba(muted));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgba(muted));
    return Theme{p, styleSheetText(), bodyMedium()};
}

void AppTheme::apply(QApplication& app, const Theme& theme)
{
    app.setPalette(theme.palette);
    app.setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
    // Once, however often the theme is applied.
    if (!app.findChild<QObject*>(ReturnPressesFocusedButton::kName, Qt::FindDirectChildrenOnly))
        app.installEventFilter(new ReturnPressesFocusedButton(&app));
}

QFont AppTheme::font(int pixelSize, QFont::Weight weight, qreal letterSpacing)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QFont AppTheme::monospace(int pixelSize)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(pixelSize);
    return f;
}

QString AppTheme::roundIconButtonStyle(int radius)
{
    return QStringLiteral("QToolButton { background: transparent; border: 2px solid transparent; border-radius: %1px; }"
                          "QToolButton:hover { background: %2; }"
                          "QToolButton:pressed { background: %3; }"
                          "QToolButton:focus { border-color: %4; }")
        .arg(radius)
        .arg(palette::css(palette::bright, 0.08), palette::css(palette::bright, 0.16), palette::css(palette::accent));
}

void AppTheme::makeCard(QFrame& frame)
{
    // Its shade is a border along the lower edge, as the list cards paint theirs: a
    // blurred shadow effect would be blurred again on every repaint, and the loading
    // placeholder repaints on each load.
    frame.setProperty("card", true);
}

QFrame* AppTheme::divider()
{
    auto* line = new QFrame;
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    return line;
}

void AppTheme::setBackground(QWidget& widget, QRgb color)
{
    widget.setAutoFillBackground(true);
    QPalette background = widget.palette();
    background.setColor(QPalette::Window, QColor::fromRgba(color));
    widget.setPalette(background);
}

QLabel* AppTheme::label(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // What a label shows may come from the hub or the settings: never markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

void AppTheme::setFittedText(QLabel& label, const QString& text, qsizetype maxLength, int width)
{
    label.setText(label.fontMetrics().elidedText(oneLine(cutText(text, maxLength)), Qt::ElideRight, width));
}
