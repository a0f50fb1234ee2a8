#pragma once

#include <app/widgets/placeholder_page.h>

#include <QString>

#include <optional>

class AppTextField;

// Holds the place of the join-team screen: its code field starts with the initial code as the
// team-code formatter shows it, and with `checkOnOpen` set and a valid code the check runs once,
// right after the screen is first shown. Leaving it closes it with no result.
class JoinTeamScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit JoinTeamScreen(std::optional<QString> initialCode = std::nullopt, bool checkOnOpen = false,
                            QWidget* parent = nullptr);

    AppTextField* codeField() const { return m_codeField; }
    // How often the code was checked.
    int checkCount() const { return m_checkCount; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void checkCode();

    AppTextField* m_codeField = nullptr;
    bool m_checkOnOpen = false;
    bool m_shownOnce = false;
    int m_checkCount = 0;
};
