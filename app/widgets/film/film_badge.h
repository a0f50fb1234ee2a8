#pragma once

#include <QString>
#include <QWidget>

// One short text in bold white on a translucent black label, over a film player. It never takes
// pointer events.
class FilmBadge : public QWidget {
    Q_OBJECT
public:
    explicit FilmBadge(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
