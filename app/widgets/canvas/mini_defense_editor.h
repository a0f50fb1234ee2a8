#pragma once

#include <app/widgets/canvas/mini_editor_card.h>

#include <QList>
#include <QRgb>

#include <qcoro/qcorotask.h>

class AppButton;
class AppIconButton;
class AppTextField;
class ColorDot;
class QLabel;

// The floating editor of two or more selected defense shapes (and nothing else): an orange shield,
// "Defense (<count>)", six colour dots that recolour the shapes, a close cross that empties the
// multi-selection, and a row with a name field ("Defense name") and an orange "Save" button that
// stores the shapes as a defense template under the name as typed. At the bottom of the surface, at
// most 340 px wide.
//
// The name field lives as long as the editor: text typed and not saved is still there when the
// editor shows again. A save that succeeds empties the field, empties the multi-selection when it
// is still the one that was saved, and says "Defense "<name>" saved"; one that fails says
// "Couldn't save: " with the error and keeps the field and the selection. While the save runs the
// field and the button are disabled. Nothing is shown when the editor is gone by then.
class MiniDefenseEditor : public MiniEditorCard {
    Q_OBJECT
public:
    // Red, orange, yellow, blue, green, purple.
    static const QList<QRgb>& palette();

    MiniDefenseEditor(PlayProvider& provider, QWidget* parent);

    void refresh(QSizeF surface, int windowWidth) override;

    QString title() const;
    const QList<ColorDot*>& colorDots() const { return m_dots; }
    AppIconButton* closeButton() const { return m_close; }
    AppTextField* nameField() const { return m_name; }
    AppButton* saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }

    // Saves the selected shapes under the field's text; nothing for an empty field.
    QCoro::Task<void> save();

private:
    void setSaving(bool saving);

    QLabel* m_title = nullptr;
    QList<ColorDot*> m_dots;
    AppIconButton* m_close = nullptr;
    AppTextField* m_name = nullptr;
    AppButton* m_save = nullptr;
    bool m_saving = false;
};
