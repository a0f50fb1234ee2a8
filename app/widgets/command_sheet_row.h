#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// One row of a sheet of commands: the command's icon and text in one line, 56 high, the whole row
// a button; a destructive command's icon and text in the error colour.
class CommandSheetRow : public QAbstractButton {
    Q_OBJECT
public:
    CommandSheetRow(const QString& iconName, const QString& text, bool destructive, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_iconName;
    bool m_destructive;
    bool m_hovered = false;
};
