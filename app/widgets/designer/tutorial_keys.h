#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

// The anchors of the first-run tutorial over the designer: nine keys, labelled "tut_player",
// "tut_route", "tut_text", "tut_defense", "tut_undo", "tut_canvas", "tut_save", "tut_editLabel"
// and "tut_options" (the toolbar's options panel: colours, route modes, styles and tips, shapes).
// The designer makes one object when the tutorial starts and drops it when the tutorial ends; it
// attaches "tut_save" and "tut_canvas" itself and hands the object to its toolbars, which attach
// the other seven to their controls. The overlay asks which view carries a key and spotlights it;
// viewChanged tells it when a key moves (a toolbar builds its controls anew on every edit).
//
// A key identifies at most one view at a time: attaching it to a view detaches it from the view
// it identified before. A view carrying a key has the key's label in its `tutorialKey` property,
// so the key can be found in the view tree.
class TutorialKeys : public QObject {
    Q_OBJECT
public:
    enum class Anchor { player, route, text, defense, undo, canvas, save, editLabel, options };
    static constexpr int kCount = 9;
    static constexpr const char* kProperty = "tutorialKey";

    explicit TutorialKeys(QObject* parent = nullptr);

    // Every anchor, in the order of the labels above.
    static QList<Anchor> anchors();
    static QString label(Anchor anchor);

    void attach(Anchor anchor, QWidget* view);
    // The view that carries the key; null when none does (or it is gone).
    QWidget* view(Anchor anchor) const;

signals:
    // The key now identifies another view, or none.
    void viewChanged(TutorialKeys::Anchor anchor);

private:
    std::array<QPointer<QWidget>, kCount> m_views;
};
