#include "join_team_screen.h"

#include <app/models/film/team_code.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/team_code_input_formatter.h>

#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

JoinTeamScreen::JoinTeamScreen(std::optional<QString> initialCode, bool checkOnOpen, QWidget* parent)
    : PlaceholderPage(u"Join a Team"_s, u"Coming soon"_s, parent), m_checkOnOpen(checkOnOpen)
{
    setObjectName(u"JoinTeamScreen"_s);
    m_codeField = new AppTextField(u"Team code"_s, this);
    m_codeField->setObjectName(u"joinTeamCode"_s);
    m_codeField->setInputFormatter(TeamCodeInputFormatter());
    m_codeField->setText(TeamCodeInputFormatter::format(initialCode.value_or(QString())));
    m_codeField->setMaximumWidth(360);
    contentLayout()->addWidget(m_codeField);
}

void JoinTeamScreen::showEvent(QShowEvent* event)
{
    PlaceholderPage::showEvent(event);
    if (m_shownOnce) {
        return;
    }
    m_shownOnce = true;
    if (m_checkOnOpen && isValidTeamCode(normalizeTeamCode(m_codeField->text()))) {
        // Right after the first frame, as if the user had asked.
        QTimer::singleShot(0, this, [this] { checkCode(); });
    }
}

void JoinTeamScreen::checkCode()
{
    ++m_checkCount;
}
