#pragma once

#include <app/controllers/call_sheet/call_sheet_editor_controller.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AppIconButton;
class AppTextField;
class AppTopBar;
class CallSheetColumnWidget;
class CallSheetEditorDialogs;
class ColorKeyBar;
class PrintService;
class QLabel;
class QScrollArea;
class QStackedWidget;
class TimerSource;

// Edits one call sheet of a team: the app bar with the sheet's title and the menu ("Edit color
// key", "Export / Print PDF", "Save as team template", "Duplicate"); then the header fields
// "Opponent" and "Week" (110 wide), the colour key bar, a thin line and an area scrolling both
// ways of the template's columns, 300 wide each, side by side and aligned at the top. While the
// sheet loads a spinner shows; a sheet that can't be read says "Couldn't open this call sheet.",
// one whose template is gone "This sheet's template is unavailable.".
//
// The screen lays out, binds and paints; its state, edits and flows are its
// CallSheetEditorController's, made when the screen is first shown. An edit repaints its own
// column only. Closing the screen saves a header change still waiting.
class CallSheetEditorScreen : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The header's timer; none: a real one.
        std::unique_ptr<TimerSource> headerTimer;
        // The printout's faces; none: the application's Roboto files.
        std::function<CallSheetEditorController::RobotoFaces()> robotoFaces;
    };

    CallSheetEditorScreen(QString teamId, QString sheetId, std::shared_ptr<PrintService> print, Options options = {},
                          QWidget* parent = nullptr);
    ~CallSheetEditorScreen() override;

    // Null until the screen is first shown.
    CallSheetEditorController* controller() const { return m_controller; }

    // ---- What the user sees and presses ----
    AppTopBar* topBar() const { return m_topBar; }
    AppIconButton* menuButton() const { return m_menu; }
    QLabel* messageLabel() const { return m_message; }
    AppTextField* opponentField() const { return m_opponent; }
    AppTextField* weekField() const { return m_week; }
    ColorKeyBar* colorKeyBar() const { return m_keyBar; }
    QScrollArea* columnsArea() const { return m_scroll; }
    const QList<CallSheetColumnWidget*>& columns() const { return m_columns; }
    // "loading", "message" or "sheet".
    QString bodyPage() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void attach();
    void refresh();
    void buildColumns();

    QString m_teamId;
    QString m_sheetId;
    std::shared_ptr<PrintService> m_print;
    Options m_options;
    CallSheetEditorController* m_controller = nullptr;
    std::unique_ptr<CallSheetEditorDialogs> m_dialogs;

    AppTopBar* m_topBar = nullptr;
    AppIconButton* m_menu = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loading = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_sheetPage = nullptr;
    AppTextField* m_opponent = nullptr;
    AppTextField* m_week = nullptr;
    ColorKeyBar* m_keyBar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_columnsBox = nullptr;
    QList<CallSheetColumnWidget*> m_columns;
};
