#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/call_sheet/call_sheet.h>
#include <app/services/film_subscription.h>

#include <QMetaType>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CallSheetListPrompts;
class CallSheetService;
class CallSheetsModel;
class TeamService;

// Where the call-sheet list sends the coach: the editor of one sheet of the team.
struct CallSheetEditorRoute {
    QString teamId;
    QString sheetId;
};
Q_DECLARE_METATYPE(CallSheetEditorRoute)

// The call sheets of one playbook mode without their widgets. Opening (start) finds the team once:
// the signed-in user's own team, made for the mode when it does not exist (TeamService::
// ensureOwnTeam), never asked again while the screen lives. Then the team's sheets of the mode are
// followed live, most recently changed first.
//
// Commands: "newSheet" ("New call sheet", visible once the team is known), and a card's options
// "duplicateSheet" ("Duplicate") and "deleteSheet" ("Delete", after the question).
class CallSheetListController : public ScreenController {
    Q_OBJECT
public:
    enum class TeamState { resolving, failed, resolved };
    enum class SheetsState { loading, failed, loaded };

    struct Dependencies {
        // "flag" or "tackle".
        QString mode;
        // Every flow holds a copy of what it calls until it ends.
        std::shared_ptr<TeamService> teams;
        std::shared_ptr<CallSheetService> service;
        std::function<bool()> isShown;
    };

    static constexpr char16_t kOpenFailed[] = u"Couldn't open Call Sheets.";
    static constexpr char16_t kLoadFailed[] = u"Couldn't load your call sheets.";

    explicit CallSheetListController(Dependencies dependencies, QObject* parent = nullptr);
    ~CallSheetListController() override;

    void setPrompts(CallSheetListPrompts* prompts) { m_prompts = prompts; }
    void start();

    TeamState teamState() const { return m_teamState; }
    const QString& teamId() const { return m_teamId; }
    SheetsState sheetsState() const { return m_sheetsState; }
    CallSheetsModel* sheets() const { return m_sheets; }
    const QString& mode() const { return m_dependencies.mode; }

    // A tap on a card: its editor.
    void openSheet(const QString& sheetId);
    // The card's options (its more button or a long press).
    void showOptions(const QString& sheetId);
    QCoro::Task<void> newSheet();
    QCoro::Task<void> duplicateSheet(QString sheetId);
    QCoro::Task<void> deleteSheet(QString sheetId);

signals:
    void stateChanged();
    void navigationRequested(const CallSheetEditorRoute& route);

private:
    QCoro::Task<void> resolveTeam();
    void followSheets();
    bool isShown() const;

    Dependencies m_dependencies;
    CallSheetListPrompts* m_prompts = nullptr;
    bool m_started = false;
    TeamState m_teamState = TeamState::resolving;
    QString m_teamId;
    SheetsState m_sheetsState = SheetsState::loading;
    CallSheetsModel* m_sheets = nullptr;
    FilmSubscription m_subscription;
    QString m_optionsSheetId;
};
