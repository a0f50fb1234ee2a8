#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/widgets/placeholder_page.h>

#include <QList>

// Stands in for the clip player until it is built: the clips it was opened with, the one it
// starts at marked, under the first clip's title.
class CloudClipPlayerScreen : public PlaceholderPage {
    Q_OBJECT
public:
    CloudClipPlayerScreen(QList<CloudClip> clips, int index, QWidget* parent = nullptr);

    const QList<CloudClip>& clips() const { return m_clips; }
    int startIndex() const { return m_index; }

private:
    QList<CloudClip> m_clips;
    int m_index;
};
