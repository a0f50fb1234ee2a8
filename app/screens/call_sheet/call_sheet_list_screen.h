#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AppButton;
class AppTopBar;
class CallSheetListController;
class CallSheetListDialogs;
class PrintService;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SheetCard;
struct CallSheetEditorRoute;

// The call sheets of one playbook mode ("flag" or "tackle") for the signed-in user's team, most
// recently changed first: the app bar "Call Sheets"; while the team is found a spinner, then "Couldn't
// open Call Sheets." when it could not be, else the live list of sheet cards 8 apart with 12 around
// them, "No call sheets yet" when there are none, or "Couldn't load your call sheets."; and, once
// the team is known, the button "New call sheet". A card opens its sheet in CallSheetEditorScreen.
//
// The screen lays out, binds and paints; its state and flows are its CallSheetListController's,
// made when the screen is first shown. The print service is handed on to the editors it opens.
class CallSheetListScreen : public QWidget {
    Q_OBJECT
public:
    CallSheetListScreen(QString mode, std::shared_ptr<PrintService> print, QWidget* parent = nullptr);
    ~CallSheetListScreen() override;

    const QString& mode() const { return m_mode; }
    CallSheetListController* controller() const { return m_controller; }

    // ---- What the user sees and presses ----
    AppTopBar* topBar() const { return m_topBar; }
    AppButton* newSheetButton() const { return m_newSheet; }
    QLabel* messageLabel() const { return m_message; }
    QWidget* emptyPanel() const { return m_empty; }
    QList<SheetCard*> cards() const;
    // "loading", "message", "empty" or "list".
    QString bodyPage() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void attach();
    void refresh();
    void rebuildCards();
    void placeButton();
    void openEditor(const CallSheetEditorRoute& route);

    QString m_mode;
    std::shared_ptr<PrintService> m_print;
    CallSheetListController* m_controller = nullptr;
    std::unique_ptr<CallSheetListDialogs> m_dialogs;

    QWidget* m_content = nullptr;
    AppTopBar* m_topBar = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QHash<QString, QPointer<SheetCard>> m_cards;
    AppButton* m_newSheet = nullptr;
};
