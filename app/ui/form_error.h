#pragma once

#include <QLabel>

#include <optional>

// The red failure text under a form's fields; hidden while there is none. Its first
// line's room is kept while it is hidden, so that a one-line failure moves nothing;
// a longer one grows the form by its further lines.
class FormError : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormError)
public:
    explicit FormError(const QString& objectName, QWidget* parent = nullptr);

    void showError(const std::optional<QString>& error);
};
