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
#include <tests/app/support/render_test_support.h>
#include <tests/support/test_support.h>

#include <QAbstractAnimation>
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
    const QString dir = testing_support::binDir() + u"/../gallery"_s;
    // mkpath() creates missing parent folders and also succeeds when the folder exists, so each
    // save can call this.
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
    // A fatal assertion only leaves this function, so the test goes on to its probes even if a
    // picture could not be written. Names come out like dialog_dark.png.
    ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
}

// Font and colour are read from the parent's theme when the label is made, so the theme must have
// been applied to the parent before.
QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTheme::of(parent).text.titleSmall);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::of(parent).colors.onSurfaceVariant);
    label->setPalette(palette);
    return label;
}

// The controls of the gallery page that the probes look at.
struct Controls {
    QWidget* page = nullptr;
    AppTopBar* bar = nullptr;
    AppButton* filled = nullptr;
    AppButton* tonal = nullptr;
    AppButton* outlined = nullptr;
    AppButton* text = nullptr;
    AppButton* icon = nullptr;
    AppButton* destructive = nullptr;
    AppButton* disabled = nullptr;
    AppButton* busy = nullptr;
    AppButton* social = nullptr;
    AppButton* guest = nullptr;
    QList<AppIconButton*> iconButtons; // standard, filled, tonal, outlined
    AppChip* assist = nullptr;
    AppChip* filter = nullptr;
    AppChip* filterOff = nullptr;
    AppChip* input = nullptr;
    SegmentedControl* segmented = nullptr;
    AppSwitch* on = nullptr;
    AppSwitch* off = nullptr;
    AppCheckbox* tick = nullptr;
    AppCheckbox* ageGate = nullptr;
    AppTextField* email = nullptr;
    AppTextField* filledEmail = nullptr;
    AppTextField* password = nullptr;
    AppTextField* invalid = nullptr;
    AppTextField* helper = nullptr;
    QList<AppCard*> cards; // elevated, filled, outlined
    // The avatar in the first card; the other two cards have their own, which are not kept.
    AppAvatar* initialsAvatar = nullptr;
    AppAvatar* emptyAvatar = nullptr;
    CircularProgressIndicator* spinner = nullptr;
    CircularProgressIndicator* determinate = nullptr;
    LinearProgressIndicator* linear = nullptr;
    LinearProgressIndicator* linearIndeterminate = nullptr;
};

// One page with every inline control of the kit.
Controls controlsPage(Brightness brightness)
{
    Controls k;
    auto* page = KitTestWindow::page(u"gallery"_s);
    k.page = page;
    // Comes before the children are made, because the headings and card titles look up the page's
    // theme while they are built.
    AppTheme::applyTo(page, brightness);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new AppTopBar(u"Kit gallery"_s, page);
    k.bar = bar;
    bar->setBackVisible(true);
    bar->addAction(new AppIconButton(u"search"_s, u"Search"_s));
    bar->addAction(new AppIconButton(u"more_vert"_s, u"More"_s));
    pageLayout->addWidget(bar);
    auto* grid = new QGridLayout();
    pageLayout->addLayout(grid, 1);
    grid->setContentsMargins(24, 8, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    // The last widget of each grid row advances this counter, so the order of the addWidget()
    // calls matters: a widget added after the increment lands one row lower.
    int row = 0;

    grid->addWidget(heading(u"Buttons"_s, page), row++, 0, 1, 4);
    k.filled = new AppButton(u"Sign In"_s, AppButton::Variant::filled, page);
    k.tonal = new AppButton(u"Tonal"_s, AppButton::Variant::tonal, page);
    k.outlined = new AppButton(u"Continue as Guest"_s, AppButton::Variant::outlined, page);
    k.text = new AppButton(u"Forgot Password?"_s, AppButton::Variant::text, page);
    grid->addWidget(k.filled, row, 0);
    grid->addWidget(k.tonal, row, 1);
    grid->addWidget(k.outlined, row, 2);
    grid->addWidget(k.text, row++, 3);
    k.icon = new AppButton(u"New play"_s, AppButton::Variant::filled, page);
    k.icon->setIconName(u"add"_s);
    k.destructive = new AppButton(u"Delete"_s, AppButton::Variant::filled, page);
    k.destructive->setDestructive(true);
    k.disabled = new AppButton(u"Disabled"_s, AppButton::Variant::filled, page);
    k.disabled->setEnabled(false);
    k.busy = new AppButton(u"Busy"_s, AppButton::Variant::filled, page);
    k.busy->setBusy(true);
    grid->addWidget(k.icon, row, 0);
    grid->addWidget(k.destructive, row, 1);
    grid->addWidget(k.disabled, row, 2);
    grid->addWidget(k.busy, row++, 3);

    k.social = new AppButton(u"Sign in with Apple"_s, AppButton::Variant::filled, page);
    // These colours are fixed and not taken from the theme, so the probes expect the same black
    // fill in light and dark.
    k.social->setCustomColors(QColor::fromRgba(0xFF000000), Qt::white, QColor::fromRgba(0xFF000000));
    k.social->setLeadingIcon(MaterialIcons::icon(u"apple"_s, Qt::white, 24), 24);
    k.social->setIconSpacing(12);
    k.social->setCornerRadius(12);
    k.social->setFixedHeight(50);
    k.guest = new AppButton(u"Continue as Guest"_s, AppButton::Variant::outlined, page);
    k.guest->setCustomColors(Qt::transparent, QColor::fromRgba(0xFFBDBDBD), QColor::fromRgba(0xFF757575));
    k.guest->setFixedHeight(50);
    grid->addWidget(k.social, row, 0, 1, 2);
    grid->addWidget(k.guest, row++, 2, 1, 2);

    grid->addWidget(heading(u"Icon buttons, chips, selection"_s, page), row++, 0, 1, 4);
    auto* iconRow = new QHBoxLayout();
    const std::pair<QString, AppIconButton::Variant> iconButtons[] = {
        {u"arrow_back"_s, AppIconButton::Variant::standard},
        {u"edit"_s, AppIconButton::Variant::filled},
        {u"share"_s, AppIconButton::Variant::tonal},
        {u"more_vert"_s, AppIconButton::Variant::outlined},
    };
    // The order must stay standard, filled, tonal, outlined, because the probes pick these buttons
    // by index.
    for (const auto& [name, variant] : iconButtons) {
        auto* button = new AppIconButton(name, name, page);
        button->setVariant(variant);
        iconRow->addWidget(button);
        k.iconButtons.append(button);
    }
    iconRow->addStretch();
    grid->addLayout(iconRow, row, 0);
    auto* chipRow = new QHBoxLayout();
    k.assist = new AppChip(u"Formations"_s, AppChip::Variant::assist, page);
    k.assist->setIconName(u"sports_football"_s);
    k.filter = new AppChip(u"Red zone"_s, AppChip::Variant::filter, page);
    // One filter chip is on and the other off, so a single picture shows both states side by side.
    k.filter->setChecked(true);
    k.filterOff = new AppChip(u"Third down"_s, AppChip::Variant::filter, page);
    k.input = new AppChip(u"Blitz"_s, AppChip::Variant::input, page);
    for (QWidget* chip : {static_cast<QWidget*>(k.assist), static_cast<QWidget*>(k.filter),
                          static_cast<QWidget*>(k.filterOff), static_cast<QWidget*>(k.input)}) {
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    grid->addLayout(chipRow, row++, 1, 1, 3);

    k.segmented = new SegmentedControl(page);
    k.segmented->addSegment(u"Light"_s, u"light_mode"_s);
    k.segmented->addSegment(u"Dark"_s, u"dark_mode"_s);
    k.segmented->addSegment(u"System"_s);
    // Selects the middle of three segments. The probes rely on it: they look for the selected
    // colour at half the width and for the page at a sixth.
    k.segmented->setCurrentIndex(1);
    grid->addWidget(k.segmented, row, 0, 1, 2);
    auto* switches = new QHBoxLayout();
    k.on = new AppSwitch(page);
    k.on->setChecked(true);
    switches->addWidget(k.on);
    k.off = new AppSwitch(page);
    switches->addWidget(k.off);
    k.tick = new AppCheckbox(u"Show line of scrimmage"_s, page);
    k.tick->setChecked(true);
    switches->addWidget(k.tick);
    k.ageGate = new AppCheckbox(u"I am 13 or older"_s, page);
    // Left unticked, so the inside of the box still shows the page and only the outline carries
    // the error colour.
    k.ageGate->setError(true);
    switches->addWidget(k.ageGate);
    switches->addStretch();
    grid->addLayout(switches, row++, 2, 1, 2);

    grid->addWidget(heading(u"Text fields"_s, page), row++, 0, 1, 4);
    k.email = new AppTextField(u"Email"_s, page);
    k.email->setLeadingIcon(u"mail"_s);
    // Two similar fields show the two reasons for a floating label: this one has text, while the
    // other is empty and has the focus.
    k.filledEmail = new AppTextField(u"Email"_s, page);
    k.filledEmail->setLeadingIcon(u"mail"_s);
    k.filledEmail->setText(u"coach@gridwright.app"_s);
    k.password = new AppTextField(u"Password"_s, page);
    k.password->setLeadingIcon(u"lock"_s);
    k.password->setPasswordMode(true);
    k.password->setText(u"secret"_s);
    grid->addWidget(k.email, row, 0, 1, 2);
    grid->addWidget(k.filledEmail, row++, 2, 1, 2);
    grid->addWidget(k.password, row, 0, 1, 2);
    k.invalid = new AppTextField(u"Team code (optional)"_s, page);
    k.invalid->setLeadingIcon(u"group_add"_s);
    k.invalid->setText(u"ABC-DEO"_s);
    k.invalid->setErrorText(u"Team codes are 6 letters/numbers, e.g. ABC-DEF"_s);
    grid->addWidget(k.invalid, row++, 2, 1, 2);
    k.helper = new AppTextField(u"Play name"_s, page);
    k.helper->setHelperText(u"Shown on the wristband"_s);
    grid->addWidget(k.helper, row++, 0, 1, 2);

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
        auto* avatar = new AppAvatar(u"Jordan Lee"_s, 40, card);
        // Keeps only the avatar of the first card for the probes.
        if (k.initialsAvatar == nullptr) {
            k.initialsAvatar = avatar;
        }
        cardLayout->addWidget(avatar);
        auto* label = new QLabel(title + u" card"_s, card);
        label->setFont(AppTheme::of(page).text.titleMedium);
        cardLayout->addWidget(label, 1);
        grid->addWidget(card, row, column++);
        k.cards.append(card);
    }
    auto* progress = new QHBoxLayout();
    // No value is set here, so this ring spins endlessly. The one after it has a value and stands
    // still.
    k.spinner = new CircularProgressIndicator(32, 4.0, page);
    progress->addWidget(k.spinner);
    k.determinate = new CircularProgressIndicator(32, 4.0, page);
    k.determinate->setValue(0.65);
    progress->addWidget(k.determinate);
    k.emptyAvatar = new AppAvatar(QString(), 32, page);
    progress->addWidget(k.emptyAvatar);
    grid->addLayout(progress, row++, 3);
    k.linear = new LinearProgressIndicator(page);
    k.linear->setValue(0.4);
    grid->addWidget(k.linear, row, 0, 1, 2);
    k.linearIndeterminate = new LinearProgressIndicator(page);
    grid->addWidget(k.linearIndeterminate, row++, 2, 1, 2);
    // By now row is the empty one after the last. It takes up the spare height, so the rows above
    // are not pulled apart.
    grid->setRowStretch(row, 1);

    k.email->setFocus(Qt::TabFocusReason);
    return k;
}

// What a picture of the window must show where a control stands: the colour at one point of
// the control, or at least `minimum` pixels of the colour within a rectangle of it. Each probe
// reads what a wrong colour, a missing state or a missing part would change.
struct Probe {
    QString what;
    // Borrowed, not owned: the widget must still exist, in its final place, when the probe is
    // checked.
    const QWidget* widget = nullptr;
    QRect area; // in the widget's coordinates; a single pixel when 1 x 1
    QColor expected;
    int minimum = 1;
    // The largest difference from the expected colour that still counts as a match.
    int tolerance = 6;
};

// For flat areas, where one pixel tells the colour, so the tolerance is small. Probes on thin
// borders pass a larger one, since smoothing can mix a line with what lies beside it.
Probe at(QString what, const QWidget* widget, QPoint point, const QColor& expected, int tolerance = 6)
{
    return Probe{std::move(what), widget, QRect(point, QSize(1, 1)), expected, 1, tolerance};
}

// For text and icons, whose exact pixels depend on the font. It asks for a number of matching
// pixels anywhere in the area, with a wide tolerance because smoothed glyph edges blend into the
// background.
Probe ink(QString what, const QWidget* widget, QRect area, const QColor& expected, int minimum, int tolerance = 30)
{
    return Probe{std::move(what), widget, area, expected, minimum, tolerance};
}

// The picture must be a grab of this very window, and each probed widget must be the window itself
// or lie within it, since mapTo() needs an ancestor. Failures are not fatal, so one run reports
// all the wrong colours.
void checkProbes(const QImage& picture, const QWidget* window, const QList<Probe>& probes)
{
    for (const Probe& probe : probes) {
        // Moves the probe's area from widget to window coordinates. For a probe on the window
        // itself this changes nothing.
        const QRect area(probe.widget->mapTo(window, probe.area.topLeft()), probe.area.size());
        const int found = render_test::countColor(picture, area, probe.expected.rgba(), probe.tolerance);
        // Only for the message. For a single-point probe it is the tested pixel itself, for an
        // area just its top left corner.
        const QRgb seen = picture.pixel(area.topLeft());
        EXPECT_GE(found, probe.minimum) << probe.what.toStdString() << ": expected " << std::hex
                                        << probe.expected.rgba() << ", the first pixel is " << seen;
    }
}

// The colour an overlay of `color` at `opacity` gives over the opaque `under`.
QColor over(const QColor& under, const QColor& color, qreal opacity)
{
    return QColor::fromRgb(render_test::blend(under.rgb(), color.rgb(), opacity));
}

// Positions are worked out from the widgets' current sizes, so call this only after the page has
// been laid out in the window. Colours come from the theme passed in, so a picture drawn in the
// wrong theme fails. Translucent parts are expected as their blend over the page, not as the raw
// theme colour.
QList<Probe> controlProbes(const Controls& k, const AppTheme& theme)
{
    const ColorScheme& c = theme.colors;
    const QColor page = c.background;
    const auto mid = [](const QWidget* w) { return w->height() / 2; };
    // Points of a pill button's fill clear of its label.
    const auto fill = [&](const QWidget* w) { return QPoint(8, mid(w)); };
    // Fills are read beside the labels, borders at the middle of the top edge in row 0. The busy
    // button's spinner needs just 4 pixels at a tolerance of 60, because its thin arc keeps
    // turning and may be caught at any angle. The segments are read in row 6, above their text.
    QList<Probe> probes = {
        at(u"top bar"_s, k.bar, QPoint(k.bar->width() / 2, 2), theme.appBarBackground),
        ink(u"top bar back arrow"_s, k.bar, QRect(0, 0, 56, k.bar->height()), theme.appBarForeground, 20),

        at(u"filled button"_s, k.filled, fill(k.filled), c.primary),
        at(u"tonal button"_s, k.tonal, fill(k.tonal), c.secondaryContainer),
        at(u"outlined button's border"_s, k.outlined, QPoint(k.outlined->width() / 2, 0), c.primary, 20),
        at(u"outlined button's inside"_s, k.outlined, fill(k.outlined), page),
        at(u"text button's inside"_s, k.text, fill(k.text), page),
        ink(u"text button's label"_s, k.text, k.text->rect(), c.primary, 20),
        at(u"destructive button"_s, k.destructive, fill(k.destructive), c.error),
        at(u"disabled button"_s, k.disabled, fill(k.disabled), over(page, c.onSurface, theme.state.disabledContainer)),
        at(u"busy button"_s, k.busy, fill(k.busy), over(page, c.primary, 0.5)),
        ink(u"busy button's spinner"_s, k.busy, QRect(k.busy->width() / 2 - 12, k.busy->height() / 2 - 12, 24, 24),
            c.onPrimary, 4, 60),
        at(u"custom filled button"_s, k.social, QPoint(6, 25), Qt::black),
        at(u"custom outlined button's border"_s, k.guest, QPoint(k.guest->width() / 2, 0), QColor::fromRgba(0xFF757575), 20),

        at(u"standard icon button"_s, k.iconButtons[0], QPoint(5, 20), page),
        ink(u"standard icon button's icon"_s, k.iconButtons[0], QRect(8, 8, 24, 24), c.onSurfaceVariant, 20),
        at(u"filled icon button"_s, k.iconButtons[1], QPoint(5, 20), c.primary),
        at(u"tonal icon button"_s, k.iconButtons[2], QPoint(5, 20), c.secondaryContainer),
        at(u"outlined icon button's ring"_s, k.iconButtons[3], QPoint(20, 0), c.outline, 20),
        at(u"outlined icon button's inside"_s, k.iconButtons[3], QPoint(5, 20), page),

        ink(u"assist chip's icon"_s, k.assist, QRect(8, 7, 18, 18), c.primary, 20),
        at(u"assist chip's border"_s, k.assist, QPoint(k.assist->width() / 2, 0), c.outline, 20),
        at(u"selected filter chip"_s, k.filter, QPoint(k.filter->width() - 6, mid(k.filter)), c.secondaryContainer),
        at(u"unselected filter chip"_s, k.filterOff, QPoint(k.filterOff->width() - 6, mid(k.filterOff)), page),
        at(u"unselected filter chip's border"_s, k.filterOff, QPoint(k.filterOff->width() / 2, 0), c.outline, 20),
        ink(u"input chip's remove icon"_s, k.input, QRect(k.input->width() - 32, 0, 32, k.input->height()),
            c.onSurfaceVariant, 8),

        at(u"selected segment"_s, k.segmented, QPoint(k.segmented->width() / 2, 6), c.primary),
        at(u"unselected segment"_s, k.segmented, QPoint(k.segmented->width() / 6, 6), page),
    };

    // Switches: the track is 52 x 32 in the middle of the control; the thumb's centre is 16 from
    // the track's left end when off, from its right end when on.
    const auto track = [](const AppSwitch* s) { return QPoint((s->width() - 52) / 2, s->height() / 2); };
    // Offsets count from the track's left end. When on, the thumb's centre is at 52 - 16 = 36, so
    // the bare track is read at 8. When off, the thumb is at 16 and the track is read at 40.
    probes += {
        at(u"switch on: thumb"_s, k.on, track(k.on) + QPoint(36, 0), c.primary),
        at(u"switch on: track"_s, k.on, track(k.on) + QPoint(8, 0), over(page, c.primary, 0.5)),
        at(u"switch off: thumb"_s, k.off, track(k.off) + QPoint(16, 0), c.outline),
        at(u"switch off: track"_s, k.off, track(k.off) + QPoint(40, 0), c.surfaceContainerHighest),
    };

    // Tick boxes: an 18 x 18 box centred 20 from the left.
    const auto box = [](const AppCheckbox* b) { return QPoint(11, b->height() / 2 - 9); };
    // The box starts at 20 - 9 = 11. The offset (2, 2) is in the filled corner, away from the tick
    // mark; (1, 9) is on the left outline and (9, 9) is the centre.
    probes += {
        at(u"ticked box"_s, k.tick, box(k.tick) + QPoint(2, 2), c.primary),
        at(u"tick box in error: outline"_s, k.ageGate, box(k.ageGate) + QPoint(1, 9), c.error, 20),
        at(u"tick box in error: inside"_s, k.ageGate, box(k.ageGate) + QPoint(9, 9), page),
    };

    // Text fields: a 56 high container; the label floats to the top (8 ..) once focused or
    // filled; supporting texts below.
    const QRect labelRow(48, 6, 120, 16);
    // Starts 2 px under the 56 high container, so neither its edge nor the text inside is counted
    // as supporting text.
    const auto below = [](const AppTextField* f) { return QRect(0, 58, f->width(), f->height() - 58); };
    // The container is read at x = 4, before the leading icon, and the label row starts at 48,
    // past it. The invalid field's label is up there as well, because that field has text.
    probes += {
        at(u"text field container"_s, k.email, QPoint(4, 28), theme.inputFill),
        ink(u"focused field: floating label in the primary colour"_s, k.email, labelRow, c.primary, 10),
        ink(u"filled field: floating label"_s, k.filledEmail, labelRow, c.onSurfaceVariant, 10),
        ink(u"password field: the eye button"_s, k.password, QRect(k.password->width() - 48, 0, 48, 56),
            c.onSurfaceVariant, 20),
        ink(u"invalid field: error text"_s, k.invalid, below(k.invalid), c.error, 20),
        ink(u"invalid field: label in the error colour"_s, k.invalid, labelRow, c.error, 10),
        ink(u"helper text"_s, k.helper, below(k.helper), c.onSurfaceVariant, 20),
    };

    // Cards: the surface starts 2 in from each side.
    probes += {
        at(u"elevated card"_s, k.cards[0], QPoint(6, k.cards[0]->height() / 2), c.surface),
        at(u"filled card"_s, k.cards[1], QPoint(6, k.cards[1]->height() / 2), c.surfaceContainerHighest),
        at(u"outlined card's outline"_s, k.cards[2], QPoint(2, k.cards[2]->height() / 2), c.outlineVariant, 20),
        at(u"outlined card's inside"_s, k.cards[2], QPoint(6, k.cards[2]->height() / 2), c.surface),
        at(u"avatar disc"_s, k.initialsAvatar, QPoint(6, 20), c.primaryContainer),
        ink(u"avatar initials"_s, k.initialsAvatar, QRect(8, 8, 24, 24), c.onPrimaryContainer, 10),
        ink(u"avatar without a name: person icon"_s, k.emptyAvatar, QRect(8, 8, 16, 16), c.onPrimaryContainer, 10),
    };

    // Progress: the determinate ring (32, stroke 4) at 65 % from twelve o'clock covers three
    // o'clock but not nine; the bar at 40 % covers a fifth of its length but not four fifths.
    const QPoint ring((k.determinate->width() - 32) / 2, (k.determinate->height() - 32) / 2);
    // 65 % is 234 degrees clockwise: three o'clock is at 90 and filled, nine o'clock at 270 and
    // bare. The stroke is 4 wide, so x = 30 and x = 1 both fall on the ring. The indeterminate bar
    // has to show its track colour on only a third of its length, as the moving part may cover the
    // rest.
    probes += {
        ink(u"spinner arc"_s, k.spinner, k.spinner->rect(), c.primary, 10),
        at(u"ring at 65 %: three o'clock"_s, k.determinate, ring + QPoint(30, 16), c.primary, 20),
        at(u"ring at 65 %: nine o'clock"_s, k.determinate, ring + QPoint(1, 16), over(page, c.primary, 0.2), 20),
        at(u"bar at 40 %: filled part"_s, k.linear, QPoint(k.linear->width() / 5, mid(k.linear)), c.primary),
        at(u"bar at 40 %: track"_s, k.linear, QPoint(k.linear->width() * 4 / 5, mid(k.linear)), over(page, c.primary, 0.24)),
        ink(u"indeterminate bar"_s, k.linearIndeterminate, QRect(0, mid(k.linearIndeterminate), k.linearIndeterminate->width(), 1),
            over(page, c.primary, 0.24), k.linearIndeterminate->width() / 3),
    };
    return probes;
}

// The first column past the rounded end of a picture of a button whose middle rows show `color`.
int firstInk(const QImage& picture, const QColor& color)
{
    const int middle = picture.height() / 2;
    // The rounded end of a pill is half the height wide, so the scan starts behind it and cannot
    // take an outline there for content. Columns go from left to right over 21 middle rows, and
    // the first match is the left edge of the icon or label. Without a match the result is -1.
    for (int x = middle; x < picture.width(); ++x) {
        for (int y = middle - 10; y <= middle + 10; ++y) {
            if (render_test::sameColor(picture.pixel(x, y), color.rgba(), 30)) {
                return x;
            }
        }
    }
    return -1;
}

// How many pixels before the plain label a button's content begins with its leading icon: the
// button is drawn once as it is and once with the icon taken away.
int iconLead(AppButton* button, const QColor& color, const std::function<void(bool withIcon)>& setIcon)
{
    const int withIcon = firstInk(button->grab().toImage(), color);
    setIcon(false);
    const int plain = firstInk(button->grab().toImage(), color);
    setIcon(true);
    // Removing the icon lets the centred label move left, but it still starts to the right of
    // where the icon began. With 18 for the icon and 8 for the spacing, the content is 26 wider
    // and begins 13 earlier. The icon is put back first, so the button ends up as it was.
    return plain - withIcon;
}

// Waits until every animation of the window that ends has ended (the spinners run for ever).
bool animationsSettle(const QWidget* window)
{
    return waitUntil([window] {
        // Searched again on each poll, so animations that start during the wait count too. A loop
        // count of -1 means endless in Qt; waiting for those would never finish.
        const QList<QAbstractAnimation*> animations = window->findChildren<QAbstractAnimation*>();
        return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation* animation) {
            return animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1;
        });
    });
}

// Runs the same test body once for each theme; the brightness is the parameter.
class KitGalleryTest : public ::testing::TestWithParam<Brightness> {};

TEST_P(KitGalleryTest, RendersEveryWidget)
{
    const Brightness brightness = GetParam();
    const AppTheme& theme = AppTheme::forBrightness(brightness);
    const ColorScheme& c = theme.colors;
    // Larger than the default window, so that the whole page of controls fits into one picture.
    KitTestWindow w(brightness, QSize(1040, 840));
    const Controls k = controlsPage(brightness);
    w.navigator()->setRootPage(k.page);
    // Asked for again now that the page is in the window: the probe of the floating label needs
    // this field to have the focus when the picture is taken.
    k.email->setFocus(Qt::TabFocusReason);
    // A switch or label caught halfway through its animation would show a mixed colour or stand in
    // the wrong place.
    ASSERT_TRUE(animationsSettle(w.window()));
    testing_support::runUntilIdle();
    save(w.window(), u"controls"_s, brightness);
    const QImage controls = w.window()->grab().toImage();
    // A point in the page's margin, free of controls, which shows at once whether the window was
    // drawn in the right theme.
    EXPECT_EQ(controls.pixelColor(4, controls.height() - 4), c.background);
    checkProbes(controls, w.window(), controlProbes(k, theme));
    // A leading icon and its spacing (18 + 8; 24 + 12) come before the label, the pair centred:
    // the content begins up to half of them (less the glyph's own margin) before the plain label.
    const int iconButtonLead = iconLead(k.icon, c.onPrimary, [&](bool withIcon) { k.icon->setIconName(withIcon ? u"add"_s : QString()); });
    EXPECT_GE(iconButtonLead, 6) << "icon button's icon";
    EXPECT_LE(iconButtonLead, (18 + 8) / 2) << "icon button's icon";
    // The same measurement with the larger icon: at most (24 + 12) / 2 = 18.
    const int socialLead = iconLead(k.social, Qt::white, [&](bool withIcon) {
        k.social->setLeadingIcon(withIcon ? MaterialIcons::icon(u"apple"_s, Qt::white, 24) : QIcon(), 24);
    });
    EXPECT_GE(socialLead, 10) << "custom button's icon";
    EXPECT_LE(socialLead, (24 + 12) / 2) << "custom button's icon";
    // Where the page shows, a scrim darkens it under each overlay that has one.
    const QPoint pageCorner(4, w.window()->height() - 4);
    // The page under exactly one scrim. Two overlays open together would darken it twice, so each
    // is closed before the next one opens.
    const QColor scrimmed = over(c.background, c.scrim, theme.state.scrim);

    auto* dialog = new AppDialog(u"Delete play?"_s, u"“Trips Right Y Cross” moves to Recently Deleted. You can restore it for 30 days."_s);
    dialog->setActionText(u"Delete"_s);
    dialog->setDestructive(true);
    // The task is kept but not awaited: the dialog has to stay open while its picture is taken.
    QCoro::Task<QVariant> dialogResult = dialog->open(k.page);
    // An effect on the panel would alter the colours that the probes read, so the picture waits
    // until it has been removed.
    ASSERT_TRUE(waitUntil([&] { return dialog->panel()->graphicsEffect() == nullptr; }));
    ASSERT_TRUE(animationsSettle(w.window()));
    save(w.window(), u"dialog"_s, brightness);
    const QWidget* dialogPanel = dialog->panel();
    // Takes the last button found in the panel to be the action. If the buttons' order changed,
    // the probe for the error colour would look at the wrong one.
    const QWidget* deleteButton = dialogPanel->findChildren<AppButton*>().last();
    checkProbes(w.window()->grab().toImage(), w.window(),
                {
                    // The panel is read near its lower edge at a quarter of its width, away from
                    // the text and the buttons.
                    at(u"dialog panel"_s, dialogPanel, QPoint(dialogPanel->width() / 4, dialogPanel->height() - 8), c.surface),
                    at(u"dialog scrim"_s, w.window(), pageCorner, scrimmed),
                    ink(u"destructive action in the error colour"_s, deleteButton, deleteButton->rect(), c.error, 20),
                });
    dialog->cancel();

    auto* sheetContent = new QWidget();
    auto* sheetLayout = new QVBoxLayout(sheetContent);
    sheetLayout->setContentsMargins(24, 0, 24, 24);
    auto* sheetTitle = new QLabel(u"Add to reel"_s, sheetContent);
    sheetTitle->setFont(theme.text.titleLarge);
    sheetLayout->addWidget(sheetTitle);
    sheetLayout->addWidget(new AppTextField(u"Reel name"_s, sheetContent));
    sheetLayout->addWidget(new AppButton(u"Create reel"_s, AppButton::Variant::filled, sheetContent));
    sheetLayout->addStretch();
    auto* sheet = new BottomSheet(sheetContent);
    sheet->setSnapFractions({0.45, 0.9});
    QCoro::Task<QVariant> sheetResult = sheet->open(k.page);
    // The panel slides up from below; once its bottom meets that of the sheet, it has arrived.
    ASSERT_TRUE(waitUntil([&] { return sheet->panel()->geometry().bottom() == sheet->rect().bottom(); }));
    ASSERT_TRUE(animationsSettle(w.window()));
    save(w.window(), u"bottom_sheet"_s, brightness);
    const QWidget* sheetPanel = sheet->panel();
    checkProbes(w.window()->grab().toImage(), w.window(),
                {
                    // Reading the top bar shows that the scrim covers the whole window, not just
                    // the page's content. The last point is in the row directly above the panel,
                    // so a taller panel would cover it.
                    at(u"sheet panel"_s, sheetPanel, QPoint(8, sheetPanel->height() - 8), c.surface),
                    at(u"sheet drag handle"_s, sheetPanel, QPoint(sheetPanel->width() / 2, 18),
                       over(c.surface, c.onSurfaceVariant, 0.6)),
                    at(u"sheet scrim over the top bar"_s, k.bar, QPoint(k.bar->width() / 2, 2),
                       over(theme.appBarBackground, c.scrim, theme.state.scrim)),
                    // Snapped at 45 % of the window's height.
                    at(u"sheet height"_s, w.window(), QPoint(4, w.window()->height() - sheetPanel->height() - 1), scrimmed),
                });
    // Of the two snap heights the sheet opens at the smaller one: 0.45 * 840 = 378. One pixel is
    // allowed for rounding.
    EXPECT_NEAR(sheetPanel->height(), 0.45 * w.window()->height(), 1.0);
    sheet->finish();

    auto* drawerContent = new QWidget();
    auto* drawerLayout = new QVBoxLayout(drawerContent);
    drawerLayout->setContentsMargins(12, 24, 12, 12);
    for (const QString& folder : {u"All plays"_s, u"Red zone"_s, u"Two minute"_s}) {
        auto* item = new AppButton(folder, AppButton::Variant::text, drawerContent);
        item->setIconName(u"folder"_s);
        // Aligned left so that the icons form one column near the panel's left side, where the
        // probe counts them all in a single strip.
        item->setContentAlignment(Qt::AlignLeft);
        drawerLayout->addWidget(item);
    }
    drawerLayout->addStretch();
    auto* drawer = new SideDrawer(drawerContent);
    QCoro::Task<QVariant> drawerResult = drawer->open(k.page);
    // With no edge given the drawer comes from the left, so a left side at 0 means it is fully in.
    ASSERT_TRUE(waitUntil([&] { return drawer->panel()->geometry().left() == 0; }));
    ASSERT_TRUE(animationsSettle(w.window()));
    save(w.window(), u"side_drawer"_s, brightness);
    const QWidget* drawerPanel = drawer->panel();
    checkProbes(w.window()->grab().toImage(), w.window(),
                {
                    // The scrim is read in the right corner this time, because the drawer covers
                    // the left one used for the other overlays.
                    at(u"drawer panel"_s, drawerPanel, QPoint(4, drawerPanel->height() - 4), c.surface),
                    ink(u"drawer items' folder icons"_s, drawerPanel, QRect(20, 20, 40, 150), c.primary, 40),
                    at(u"drawer scrim"_s, w.window(), QPoint(w.window()->width() - 4, w.window()->height() - 4), scrimmed),
                });
    drawer->finish();

    auto* menu = new PopupMenu();
    menu->addItem(u"rename"_s, u"Rename"_s, u"edit"_s);
    menu->addItem(u"duplicate"_s, u"Duplicate"_s, u"content_copy"_s);
    // The last value disables the row. The delete row further down passes two flags, enabled and
    // destructive.
    menu->addItem(PopupMenu::Item{u"move"_s, u"Move to folder"_s, u"drive_file_move"_s, false});
    menu->addSeparator();
    menu->addItem(PopupMenu::Item{u"delete"_s, u"Delete"_s, u"delete"_s, true, true});
    menu->setAnchor(k.page->findChildren<AppIconButton*>().last());
    QCoro::Task<QVariant> menuResult = menu->open(k.page);
    ASSERT_TRUE(waitUntil([&] { return menu->panel()->graphicsEffect() == nullptr; }));
    ASSERT_TRUE(animationsSettle(w.window()));
    // Index 1 is Duplicate, whose row runs from 56 to 104; the probe at y = 80 reads its middle.
    menu->setHighlightedIndex(1);
    testing_support::runUntilIdle();
    save(w.window(), u"popup_menu"_s, brightness);
    // Rows of 48 from 8: the highlighted second one from 56, the delete row after a separator of 17
    // from 169.
    const QWidget* menuPanel = menu->panel();
    // Near the right edge, past the row texts, so that only the row's background is read.
    const int right = menuPanel->width() - 6;
    checkProbes(w.window()->grab().toImage(), w.window(),
                {
                    // y = 32 is the middle of the first row, which is not highlighted. The
                    // disabled row begins at 8 + 2 * 48 = 104 and ends at 152; the separator's 17
                    // brings the delete row to 169. The corner has to show the plain page, as a
                    // menu has no scrim, which also proves that the earlier scrims are gone.
                    at(u"menu row"_s, menuPanel, QPoint(right, 32), c.surface),
                    at(u"highlighted menu row"_s, menuPanel, QPoint(right, 80), over(c.surface, c.onSurface, theme.state.focus)),
                    ink(u"destructive menu row in the error colour"_s, menuPanel, QRect(0, 169, menuPanel->width(), 48), c.error, 40),
                    ink(u"disabled menu row in the disabled colour"_s, menuPanel, QRect(0, 104, menuPanel->width(), 48),
                        over(c.surface, c.onSurface, theme.state.disabledContent), 20, 20),
                    at(u"menu without a scrim"_s, w.window(), pageCorner, c.background),
                });
    menu->finish();

    auto* host = new TransientMessageHost(w.window());
    // The action has an empty callback because the button is only looked at, never pressed.
    host->showMessage(u"Couldn't save: the disk is full"_s, TransientMessageHost::kLongDurationMs,
                      TransientMessageHost::Action{u"Retry"_s, {}});
    // QRect::bottom() is the last row inside, so height - 17 leaves a gap of 16 px below the
    // message once it has risen into place.
    ASSERT_TRUE(waitUntil([&] { return host->geometry().bottom() == w.window()->height() - 17; }));
    ASSERT_TRUE(animationsSettle(w.window()));
    save(w.window(), u"transient_message"_s, brightness);
    checkProbes(w.window()->grab().toImage(), w.window(),
                {
                    // The text is counted in the left half only, which keeps the action on the
                    // right out of it; that is checked separately through its own button.
                    at(u"message surface"_s, host, QPoint(3, host->height() / 2), c.inverseSurface),
                    ink(u"message text"_s, host, QRect(0, 0, host->width() / 2, host->height()), c.onInverseSurface, 30),
                    ink(u"message action"_s, host->actionButton(), host->actionButton()->rect(), c.inversePrimary, 20),
                });
}

INSTANTIATE_TEST_SUITE_P(Themes, KitGalleryTest, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const ::testing::TestParamInfo<Brightness>& param) {
                             // Gives the two runs readable names in place of an index. GoogleTest
                             // requires such names to be unique and free of spaces and
                             // punctuation.
                             return param.param == Brightness::dark ? std::string("Dark") : std::string("Light");
                         });

} // namespace
