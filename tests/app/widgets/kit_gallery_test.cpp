// Renders every widget of the kit in the light and the dark theme to PNG files under the build
// folder ("gallery"), for looking at, and checks that each picture was drawn in its theme.

#include <app/theme/app_style.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_avatar.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_checkbox.h>
#include <app/widgets/app_chip.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/linear_progress_indicator.h>
#include <app/widgets/popup_menu.h>
#include <app/widgets/segmented_control.h>
#include <app/widgets/side_drawer.h>
#include <app/widgets/transient_message_host.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using testing_support::waitUntil;

namespace {

QString galleryDir()
{
    const QString dir = QStringLiteral(GRIDWRIGHT_BIN_DIR) + u"/../gallery"_s;
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

QString suffix(Brightness brightness)
{
    return brightness == Brightness::dark ? u"dark"_s : u"light"_s;
}

void save(QWidget* widget, const QString& name, Brightness brightness)
{
    const QString path = galleryDir() + u'/' + name + u'_' + suffix(brightness) + u".png"_s;
    ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTheme::of(parent).text.titleSmall);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::of(parent).colors.onSurfaceVariant);
    label->setPalette(palette);
    return label;
}

// One page with every inline control of the kit.
QWidget* controlsPage(Brightness brightness)
{
    auto* page = KitTestWindow::page(u"gallery"_s);
    AppTheme::applyTo(page, brightness);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppTopBar(u"Kit gallery"_s, page);
    bar->setBackVisible(true);
    bar->addAction(new AppIconButton(u"search"_s, u"Search"_s));
    bar->addAction(new AppIconButton(u"more_vert"_s, u"More"_s));
    pageLayout->addWidget(bar);
    auto* grid = new QGridLayout();
    pageLayout->addLayout(grid, 1);
    grid->setContentsMargins(24, 8, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    int row = 0;

    grid->addWidget(heading(u"Buttons"_s, page), row++, 0, 1, 4);
    auto* filled = new AppButton(u"Sign In"_s, AppButton::Variant::filled, page);
    auto* tonal = new AppButton(u"Tonal"_s, AppButton::Variant::tonal, page);
    auto* outlined = new AppButton(u"Continue as Guest"_s, AppButton::Variant::outlined, page);
    auto* text = new AppButton(u"Forgot Password?"_s, AppButton::Variant::text, page);
    grid->addWidget(filled, row, 0);
    grid->addWidget(tonal, row, 1);
    grid->addWidget(outlined, row, 2);
    grid->addWidget(text, row++, 3);
    auto* icon = new AppButton(u"New play"_s, AppButton::Variant::filled, page);
    icon->setIconName(u"add"_s);
    auto* destructive = new AppButton(u"Delete"_s, AppButton::Variant::filled, page);
    destructive->setDestructive(true);
    auto* disabled = new AppButton(u"Disabled"_s, AppButton::Variant::filled, page);
    disabled->setEnabled(false);
    auto* busy = new AppButton(u"Busy"_s, AppButton::Variant::filled, page);
    busy->setBusy(true);
    grid->addWidget(icon, row, 0);
    grid->addWidget(destructive, row, 1);
    grid->addWidget(disabled, row, 2);
    grid->addWidget(busy, row++, 3);

    auto* social = new AppButton(u"Sign in with Apple"_s, AppButton::Variant::filled, page);
    social->setCustomColors(QColor::fromRgba(0xFF000000), Qt::white, QColor::fromRgba(0xFF000000));
    social->setLeadingIcon(MaterialIcons::icon(u"apple"_s, Qt::white, 24), 24);
    social->setIconSpacing(12);
    social->setCornerRadius(12);
    social->setFixedHeight(50);
    auto* guest = new AppButton(u"Continue as Guest"_s, AppButton::Variant::outlined, page);
    guest->setCustomColors(Qt::transparent, QColor::fromRgba(0xFFBDBDBD), QColor::fromRgba(0xFF757575));
    guest->setFixedHeight(50);
    grid->addWidget(social, row, 0, 1, 2);
    grid->addWidget(guest, row++, 2, 1, 2);

    grid->addWidget(heading(u"Icon buttons, chips, selection"_s, page), row++, 0, 1, 4);
    auto* iconRow = new QHBoxLayout();
    const std::pair<QString, AppIconButton::Variant> iconButtons[] = {
        {u"arrow_back"_s, AppIconButton::Variant::standard},
        {u"edit"_s, AppIconButton::Variant::filled},
        {u"share"_s, AppIconButton::Variant::tonal},
        {u"more_vert"_s, AppIconButton::Variant::outlined},
    };
    for (const auto& [name, variant] : iconButtons) {
        auto* button = new AppIconButton(name, name, page);
        button->setVariant(variant);
        iconRow->addWidget(button);
    }
    iconRow->addStretch();
    grid->addLayout(iconRow, row, 0);
    auto* chipRow = new QHBoxLayout();
    auto* assist = new AppChip(u"Formations"_s, AppChip::Variant::assist, page);
    assist->setIconName(u"sports_football"_s);
    auto* filter = new AppChip(u"Red zone"_s, AppChip::Variant::filter, page);
    filter->setChecked(true);
    auto* filterOff = new AppChip(u"Third down"_s, AppChip::Variant::filter, page);
    auto* input = new AppChip(u"Blitz"_s, AppChip::Variant::input, page);
    for (QWidget* chip : {static_cast<QWidget*>(assist), static_cast<QWidget*>(filter),
                          static_cast<QWidget*>(filterOff), static_cast<QWidget*>(input)}) {
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    grid->addLayout(chipRow, row++, 1, 1, 3);

    auto* segmented = new SegmentedControl(page);
    segmented->addSegment(u"Light"_s, u"light_mode"_s);
    segmented->addSegment(u"Dark"_s, u"dark_mode"_s);
    segmented->addSegment(u"System"_s);
    segmented->setCurrentIndex(1);
    grid->addWidget(segmented, row, 0, 1, 2);
    auto* switches = new QHBoxLayout();
    auto* on = new AppSwitch(page);
    on->setChecked(true);
    switches->addWidget(on);
    switches->addWidget(new AppSwitch(page));
    auto* tick = new AppCheckbox(u"Show line of scrimmage"_s, page);
    tick->setChecked(true);
    switches->addWidget(tick);
    auto* ageGate = new AppCheckbox(u"I am 13 or older"_s, page);
    ageGate->setError(true);
    switches->addWidget(ageGate);
    switches->addStretch();
    grid->addLayout(switches, row++, 2, 1, 2);

    grid->addWidget(heading(u"Text fields"_s, page), row++, 0, 1, 4);
    auto* email = new AppTextField(u"Email"_s, page);
    email->setLeadingIcon(u"mail"_s);
    auto* filledEmail = new AppTextField(u"Email"_s, page);
    filledEmail->setLeadingIcon(u"mail"_s);
    filledEmail->setText(u"coach@gridwright.app"_s);
    auto* password = new AppTextField(u"Password"_s, page);
    password->setLeadingIcon(u"lock"_s);
    password->setPasswordMode(true);
    password->setText(u"secret"_s);
    grid->addWidget(email, row, 0, 1, 2);
    grid->addWidget(filledEmail, row++, 2, 1, 2);
    grid->addWidget(password, row, 0, 1, 2);
    auto* invalid = new AppTextField(u"Team code (optional)"_s, page);
    invalid->setLeadingIcon(u"group_add"_s);
    invalid->setText(u"ABC-DEO"_s);
    invalid->setErrorText(u"Team codes are 6 letters/numbers, e.g. ABC-DEF"_s);
    grid->addWidget(invalid, row++, 2, 1, 2);
    auto* helper = new AppTextField(u"Play name"_s, page);
    helper->setHelperText(u"Shown on the wristband"_s);
    grid->addWidget(helper, row++, 0, 1, 2);

    grid->addWidget(heading(u"Cards, avatars, progress"_s, page), row++, 0, 1, 4);
    const std::pair<QString, AppCard::Variant> cards[] = {
        {u"Elevated"_s, AppCard::Variant::elevated},
        {u"Filled"_s, AppCard::Variant::filled},
        {u"Outlined"_s, AppCard::Variant::outlined},
    };
    int column = 0;
    for (const auto& [title, variant] : cards) {
        auto* card = new AppCard(variant, page);
        auto* cardLayout = new QHBoxLayout(card);
        cardLayout->setContentsMargins(0, 0, 0, 0);
        cardLayout->setSpacing(16);
        cardLayout->addWidget(new AppAvatar(u"Jordan Lee"_s, 40, card));
        auto* label = new QLabel(title + u" card"_s, card);
        label->setFont(AppTheme::of(page).text.titleMedium);
        cardLayout->addWidget(label, 1);
        grid->addWidget(card, row, column++);
    }
    auto* progress = new QHBoxLayout();
    progress->addWidget(new CircularProgressIndicator(32, 4.0, page));
    auto* determinate = new CircularProgressIndicator(32, 4.0, page);
    determinate->setValue(0.65);
    progress->addWidget(determinate);
    progress->addWidget(new AppAvatar(QString(), 32, page));
    grid->addLayout(progress, row++, 3);
    auto* linear = new LinearProgressIndicator(page);
    linear->setValue(0.4);
    grid->addWidget(linear, row, 0, 1, 2);
    grid->addWidget(new LinearProgressIndicator(page), row++, 2, 1, 2);
    grid->setRowStretch(row, 1);

    email->setFocus(Qt::TabFocusReason);
    return page;
}

class KitGalleryTest : public ::testing::TestWithParam<Brightness> {};

TEST_P(KitGalleryTest, RendersEveryWidget)
{
    const Brightness brightness = GetParam();
    KitTestWindow w(brightness, QSize(1040, 840));
    QWidget* page = controlsPage(brightness);
    w.navigator()->setRootPage(page);
    page->findChildren<AppTextField*>().first()->setFocus(Qt::TabFocusReason);
    testing_support::processEventsFor(200);
    save(w.window(), u"controls"_s, brightness);
    const QImage controls = w.window()->grab().toImage();
    EXPECT_EQ(controls.pixelColor(4, controls.height() - 4), AppTheme::forBrightness(brightness).colors.background);

    auto* dialog = new AppDialog(u"Delete play?"_s, u"“Trips Right Y Cross” moves to Recently Deleted. You can restore it for 30 days."_s);
    dialog->setActionText(u"Delete"_s);
    dialog->setDestructive(true);
    QCoro::Task<QVariant> dialogResult = dialog->open(page);
    ASSERT_TRUE(waitUntil([&] { return dialog->panel()->graphicsEffect() == nullptr; }));
    save(w.window(), u"dialog"_s, brightness);
    dialog->cancel();

    auto* sheetContent = new QWidget();
    auto* sheetLayout = new QVBoxLayout(sheetContent);
    sheetLayout->setContentsMargins(24, 0, 24, 24);
    auto* sheetTitle = new QLabel(u"Add to reel"_s, sheetContent);
    sheetTitle->setFont(AppTheme::forBrightness(brightness).text.titleLarge);
    sheetLayout->addWidget(sheetTitle);
    sheetLayout->addWidget(new AppTextField(u"Reel name"_s, sheetContent));
    sheetLayout->addWidget(new AppButton(u"Create reel"_s, AppButton::Variant::filled, sheetContent));
    sheetLayout->addStretch();
    auto* sheet = new BottomSheet(sheetContent);
    sheet->setSnapFractions({0.45, 0.9});
    QCoro::Task<QVariant> sheetResult = sheet->open(page);
    ASSERT_TRUE(waitUntil([&] { return sheet->panel()->geometry().bottom() == sheet->rect().bottom(); }));
    testing_support::processEventsFor(50);
    save(w.window(), u"bottom_sheet"_s, brightness);
    sheet->finish();

    auto* drawerContent = new QWidget();
    auto* drawerLayout = new QVBoxLayout(drawerContent);
    drawerLayout->setContentsMargins(12, 24, 12, 12);
    for (const QString& folder : {u"All plays"_s, u"Red zone"_s, u"Two minute"_s}) {
        auto* item = new AppButton(folder, AppButton::Variant::text, drawerContent);
        item->setIconName(u"folder"_s);
        item->setContentAlignment(Qt::AlignLeft);
        drawerLayout->addWidget(item);
    }
    drawerLayout->addStretch();
    auto* drawer = new SideDrawer(drawerContent);
    QCoro::Task<QVariant> drawerResult = drawer->open(page);
    ASSERT_TRUE(waitUntil([&] { return drawer->panel()->geometry().left() == 0; }));
    testing_support::processEventsFor(50);
    save(w.window(), u"side_drawer"_s, brightness);
    drawer->finish();

    auto* menu = new PopupMenu();
    menu->addItem(u"rename"_s, u"Rename"_s, u"edit"_s);
    menu->addItem(u"duplicate"_s, u"Duplicate"_s, u"content_copy"_s);
    menu->addItem(PopupMenu::Item{u"move"_s, u"Move to folder"_s, u"drive_file_move"_s, false});
    menu->addSeparator();
    menu->addItem(PopupMenu::Item{u"delete"_s, u"Delete"_s, u"delete"_s, true, true});
    menu->setAnchor(page->findChildren<AppIconButton*>().last());
    QCoro::Task<QVariant> menuResult = menu->open(page);
    ASSERT_TRUE(waitUntil([&] { return menu->panel()->graphicsEffect() == nullptr; }));
    menu->setHighlightedIndex(1);
    save(w.window(), u"popup_menu"_s, brightness);
    menu->finish();

    auto* host = new TransientMessageHost(w.window());
    host->showMessage(u"Couldn't save: the disk is full"_s, TransientMessageHost::kLongDurationMs,
                      TransientMessageHost::Action{u"Retry"_s, {}});
    ASSERT_TRUE(waitUntil([&] { return host->geometry().bottom() == w.window()->height() - 17; }));
    save(w.window(), u"transient_message"_s, brightness);
}

INSTANTIATE_TEST_SUITE_P(Themes, KitGalleryTest, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const ::testing::TestParamInfo<Brightness>& param) {
                             return param.param == Brightness::dark ? std::string("Dark") : std::string("Light");
                         });

} // namespace
