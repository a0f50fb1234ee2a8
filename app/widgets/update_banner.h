#pragma once

#include <QPointer>
#include <QWidget>

// The strip that tells of a new version, above the whole window content. Until an update is known
// it shows only its child.
class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the child; a null child stands for an empty box of size zero.
    explicit UpdateBanner(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};
