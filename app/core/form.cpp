/*
 * Request changes go through setState, so each one leads to a queued changed signal; the label
 * shows the failure text or hides itself.
 */
#include "form.h"

#include "palette.h"
#include "theme.h"

void FormState::startRequest()
{
    setState([this] {
        isLoading = true;
        error.reset();
    });
}

void FormState::setError(const QString& text)
{
    // isLoading stays as it was, so ending the request takes a separate call.
    setState([&] { error = text; });
}

void FormState::endRequest()
{
    setState([this] { isLoading = false; });
}

FormError::FormError(const QString& objectName, QWidget* parent) : QLabel(parent)
{
    setObjectName(objectName);
    setFont(AppTheme::font(13));
    setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(palette::css(palette::danger)));
    setWordWrap(true);
    hide();
}

void FormError::showError(const std::optional<QString>& error)
{
    setText(error.value_or(QString()));
    setVisible(error.has_value());
}
