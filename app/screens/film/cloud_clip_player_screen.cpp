#include "cloud_clip_player_screen.h"

#include <app/models/film/clip_list.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CloudClipPlayerScreen::CloudClipPlayerScreen(QList<CloudClip> clips, int index, QWidget* parent)
    : PlaceholderPage(index >= 0 && index < clips.size() ? clipTitle(clips.at(index)) : u"Clips"_s, u"Coming soon"_s,
                      parent),
      m_clips(std::move(clips)), m_index(index)
{
    setObjectName(u"CloudClipPlayerScreen"_s);
    for (qsizetype i = 0; i < m_clips.size(); ++i) {
        const CloudClip& clip = m_clips.at(i);
        auto* row = new QLabel((i == m_index ? u"\u25B6 "_s : QString()) + clipTitle(clip) + u" · "_s + clipRowSubtitle(clip),
                               this);
        row->setObjectName(u"clip-player-row-"_s + clip.id);
        contentLayout()->addWidget(row);
    }
}
