#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

// The theme's filled text field: fill 0xFF374151, radius 8, a 2-pixel accent outline
// while focused, and a muted label that floats above the text once the field has
// focus or content.
class TextField : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextField)
public:
    explicit TextField(const QString& label, QWidget* parent = nullptr);

    QLineEdit* edit() const { return _edit; }
    QString text() const;
    void setText(const QString& text);
    QString label() const { return _label; }

    // A Material icon in front of the text, in the muted colour.
    void setLeadingIcon(const QString& iconName);
    // Always hidden, one bullet per letter.
    void setObscured(bool obscured);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text sits right of the icon, below the floating label.
    void placeEdit();
    int textLeft() const;
    bool labelFloats() const;

    QString _label;
    QString _leadingIcon;
    QLineEdit* _edit;
};
