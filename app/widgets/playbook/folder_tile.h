#pragma once

#include <app/widgets/kit_button.h>

#include <QColor>
#include <QString>

// One entry of the playbook's folder list: at the left the folder's icon in its colour, or in
// edit mode (for a tile with a folder id) a check box; the name, bold when the folder is the one
// shown; the count at the right. The shown folder's tile lies on the primary colour at 10 %.
// "All Plays" uses the same tile without a folder id, so it never shows a check box. A click is
// the tile's tap; in edit mode a click on a tile with a folder id toggles its check box.
class FolderTile : public KitButton {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 48;

    FolderTile(const QString& groupId, const QString& name, QWidget* parent = nullptr);

    const QString& groupId() const { return m_groupId; }
    QString name() const { return m_name; }
    void setName(const QString& name);
    void setIcon(const QString& iconName, const QColor& color);
    QString iconName() const { return m_iconName; }
    QColor iconColor() const { return m_iconColor; }
    void setCount(qsizetype count);
    QString countText() const { return m_count; }
    void setSelectedFolder(bool selected);
    bool isSelectedFolder() const { return m_selected; }
    // Edit mode: a check box in place of the icon (tiles with a folder id only).
    void setEditMode(bool editMode, bool checked);
    bool showsCheckbox() const { return m_editMode && !m_groupId.isEmpty(); }
    bool isFolderChecked() const { return m_checked; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_groupId;
    QString m_name;
    QString m_iconName = QStringLiteral("folder");
    QColor m_iconColor;
    QString m_count;
    bool m_selected = false;
    bool m_editMode = false;
    bool m_checked = false;
};
