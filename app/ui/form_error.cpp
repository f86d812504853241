#include "form_error.h"

#include "palette.h"
#include "theme.h"

FormError::FormError(const QString& objectName, QWidget* parent) : QLabel(parent)
{
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setFont(AppTheme::font(13));
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(palette::css(palette::danger)));
    setWordWrap(true);
    // One line's room, as the label lays a line out (a pixel more than the font's height).
    setText(QStringLiteral("M"));
    setMinimumHeight(heightForWidth(100));
    setText(QString());
    QSizePolicy keepRoom = sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    setSizePolicy(keepRoom);
    hide();
}

void FormError::showError(const std::optional<QString>& error)
{
    setText(error.value_or(QString()));
    setVisible(error.has_value());
}
