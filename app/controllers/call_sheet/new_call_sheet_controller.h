#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/call_sheet/call_sheet_template.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class CallSheetService;

// The new-sheet sheet without its widgets: the templates to start from (the nine built-in ones,
// then the team's, newest first, followed live), the chosen one ("option_1" at first, and again
// the first choice when the chosen team template goes away), and creating the sheet.
//
// Command: "create" ("Create call sheet"), disabled while the sheet is being created.
class NewCallSheetController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QString teamId;
        // "flag" or "tackle".
        QString mode;
        // The create flow holds a copy until it ends.
        std::shared_ptr<CallSheetService> service;
        std::function<bool()> isShown;
    };

    explicit NewCallSheetController(Dependencies dependencies, QObject* parent = nullptr);
    ~NewCallSheetController() override;

    // Follows the team's templates; once.
    void start();

    const QList<CallSheetTemplate>& choices() const { return m_choices; }
    const QString& selectedId() const { return m_selectedId; }
    void select(const QString& templateId);
    bool isBusy() const { return m_busy; }

    // The header fields' texts as typed.
    void setOpponent(const QString& text) { m_opponent = text; }
    void setWeek(const QString& text) { m_week = text; }

    // Creates the sheet from the chosen template; created() tells its id. A failure says
    // "Couldn't create the call sheet: " and the error for 8 s, and the sheet can be tried again.
    QCoro::Task<void> create();

signals:
    void stateChanged();
    void created(const QString& sheetId);

private:
    void setChoices(const QList<CallSheetTemplate>& teamTemplates);
    bool isShown() const;

    Dependencies m_dependencies;
    FilmSubscription m_subscription;
    QList<CallSheetTemplate> m_teamTemplates;
    QList<CallSheetTemplate> m_choices;
    QString m_selectedId = QStringLiteral("option_1");
    QString m_opponent;
    QString m_week;
    bool m_busy = false;
    bool m_started = false;
};
