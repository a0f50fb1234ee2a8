#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppButton;
class AppTextField;
class CallSheetService;
class NewCallSheetController;
class QLabel;
class QVBoxLayout;

// The sheet in which a coach makes a new call sheet: the title "New call sheet", "Start from" and
// the templates to choose from (the nine built-in ones, then the team's, each subtitled "Team
// template"; at most 240 high, scrolling; the chosen one with a filled radio mark), the fields
// "Opponent" and "Week", and "Create call sheet", which shows a spinner while the sheet is being
// created. Its state and the creating are its NewCallSheetController's.
class NewCallSheetSheet : public QWidget {
    Q_OBJECT
public:
    NewCallSheetSheet(QString teamId, QString mode, std::shared_ptr<CallSheetService> service,
                      QWidget* parent = nullptr);
    ~NewCallSheetSheet() override;

    // Opens the sheet over the context's screen; the new sheet's id once created, nothing when
    // it was closed without one.
    static QCoro::Task<std::optional<QString>> open(QWidget* context, QString teamId, QString mode,
                                                    std::shared_ptr<CallSheetService> service);

    NewCallSheetController* controller() const { return m_controller; }
    // One row per choice, in order (object name "template-" and the template's id).
    QList<QWidget*> choiceRows() const;
    AppTextField* opponentField() const { return m_opponent; }
    AppTextField* weekField() const { return m_week; }
    AppButton* createButton() const { return m_create; }

signals:
    void created(const QString& sheetId);

private:
    void refresh();

    NewCallSheetController* m_controller = nullptr;
    QWidget* m_choicesBox = nullptr;
    QVBoxLayout* m_choicesLayout = nullptr;
    AppTextField* m_opponent = nullptr;
    AppTextField* m_week = nullptr;
    AppButton* m_create = nullptr;
};
