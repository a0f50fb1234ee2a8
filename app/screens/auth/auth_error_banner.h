#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class AppIconButton;
class QLabel;

// The error banner of the sign-in screens: shown only while there is a message; a box tinted red
// with an error icon, the text in red 400 and a small cross, which the screen binds to the command
// that clears the message.
class AuthErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit AuthErrorBanner(QWidget* parent = nullptr);

    // Shows the text, or hides the banner for none.
    void setMessage(const std::optional<QString>& message);
    QString message() const;
    AppIconButton* closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text = nullptr;
    AppIconButton* m_close = nullptr;
};
