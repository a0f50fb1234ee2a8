/*
 * Keeps one widget per tutorial anchor, tags it with the anchor's label in a dynamic property and
 * signals when an entry is changed through attach(). The entries are weak pointers, so a destroyed
 * widget reads as null without a signal.
 */
#include "tutorial_keys.h"

#include <QVariant>

using namespace Qt::StringLiterals;

TutorialKeys::TutorialKeys(QObject* parent) : QObject(parent)
{
}

// Listed by hand: a new anchor needs an entry here and a case in label().
QList<TutorialKeys::Anchor> TutorialKeys::anchors()
{
    return {Anchor::player, Anchor::route, Anchor::text, Anchor::defense, Anchor::undo, Anchor::canvas, Anchor::save, Anchor::editLabel,
            Anchor::options};
}

QString TutorialKeys::label(Anchor anchor)
{
    switch (anchor) {
    case Anchor::player:
        return u"tut_player"_s;
    case Anchor::route:
        return u"tut_route"_s;
    case Anchor::text:
        return u"tut_text"_s;
    case Anchor::defense:
        return u"tut_defense"_s;
    case Anchor::undo:
        return u"tut_undo"_s;
    case Anchor::canvas:
        return u"tut_canvas"_s;
    case Anchor::save:
        return u"tut_save"_s;
    case Anchor::editLabel:
        return u"tut_editLabel"_s;
    case Anchor::options:
        return u"tut_options"_s;
    }
    return {};
}

// Passing null clears the entry. The former widget's property is removed first, by setting an
// invalid QVariant, so the label does not stay on two widgets. Attaching the same widget again
// does nothing and sends no signal.
void TutorialKeys::attach(Anchor anchor, QWidget* view)
{
    QPointer<QWidget>& slot = m_views.at(static_cast<std::size_t>(anchor));
    if (slot == view) {
        return;
    }
    if (slot) {
        slot->setProperty(kProperty, QVariant());
    }
    slot = view;
    if (view != nullptr) {
        view->setProperty(kProperty, label(anchor));
    }
    emit viewChanged(anchor);
}

QWidget* TutorialKeys::view(Anchor anchor) const
{
    return m_views.at(static_cast<std::size_t>(anchor));
}
