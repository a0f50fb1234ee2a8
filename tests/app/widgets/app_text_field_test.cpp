// Text fields and forms: messages only after validation, Enter submits, the eye toggles hiding,
// and a formatter rewrites edits as they are typed.

#include <app/widgets/app_form.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>

#include <tests/app/support/kit_test_window.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString emailRule(const QString& value)
{
    if (value.isEmpty()) {
        return u"Please enter your email"_s;
    }
    return value.contains(u'@') ? QString() : u"Please enter a valid email"_s;
}

// Members initialise in declaration order, so page has to stay above the fields and the form,
// which are built with it. The constructor body then lays the fields out and sets their rules
// before the page goes to the navigator.
struct FormFixture {
    KitTestWindow window;
    QWidget* page = KitTestWindow::page(u"form"_s);
    AppTextField* email = new AppTextField(u"Email"_s, page);
    AppTextField* password = new AppTextField(u"Password"_s, page);
    AppForm* form = new AppForm(page);

    FormFixture()
    {
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(email);
        layout->addWidget(password);
        layout->addStretch();
        email->setLeadingIcon(u"mail"_s);
        email->setValidator(emailRule);
        password->setLeadingIcon(u"lock"_s);
        password->setPasswordMode(true);
        password->setValidator([](const QString& v) { return v.isEmpty() ? u"Please enter your password"_s : QString(); });
        // Email is registered before password because the first test expects email to hold the
        // focus when both fields fail.
        form->addField(email);
        form->addField(password);
        window.navigator()->setRootPage(page);
    }
};

TEST(AppTextFieldTest, MessagesAppearOnlyWhenTheFormIsValidatedAndStayUntilTheNext)
{
    FormFixture f;
    f.email->setFocus();
    QTest::keyClicks(f.email->lineEdit(), u"coach"_s);
    EXPECT_TRUE(f.email->errorText().isEmpty()) << "no validation while typing";

    // "coach" has no '@' and the password is empty, so both rules fail. Both messages are
    // expected, which means validation must carry on past the first failing field.
    EXPECT_FALSE(f.form->validate());
    EXPECT_EQ(f.email->errorText(), u"Please enter a valid email"_s);
    EXPECT_EQ(f.password->errorText(), u"Please enter your password"_s);
    EXPECT_TRUE(f.email->lineEdit()->hasFocus()) << "the first failing field takes focus";
    // The height is measured at one fixed width, 300, so the two readings can be compared. 56 is
    // what the field needs without a message, as the end of the test checks.
    const int heightWithMessage = f.email->heightForWidth(300);
    EXPECT_GT(heightWithMessage, 56);

    QTest::keyClicks(f.email->lineEdit(), u"@team.org"_s);
    EXPECT_EQ(f.email->errorText(), u"Please enter a valid email"_s) << "the message waits for the next press";
    // The password rule asks only for a non-empty value, so one character is enough to let the
    // whole form pass.
    f.password->setText(u"x"_s);
    EXPECT_TRUE(f.form->validate());
    EXPECT_TRUE(f.email->errorText().isEmpty());
    EXPECT_EQ(f.email->heightForWidth(300), 56);
}

TEST(AppTextFieldTest, EnterInAnyFieldRequestsSubmission)
{
    FormFixture f;
    QSignalSpy submitted(f.form, &AppForm::submitRequested);
    f.email->setFocus();
    // Return is the main key and Enter the one on the keypad, so the two presses cover both keys
    // as well as both fields. The fields are still empty here, so the request has to come without
    // regard to whether the form would validate.
    QTest::keyClick(f.email->lineEdit(), Qt::Key_Return);
    f.password->setFocus();
    QTest::keyClick(f.password->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(submitted.count(), 2);
}

TEST(AppTextFieldTest, EyeButtonTogglesHidingAndItsIcon)
{
    FormFixture f;
    // Password mode, set in the fixture, starts hidden. The flag, the echo mode and the icon are
    // checked separately because they have to agree.
    EXPECT_TRUE(f.password->isTextHidden());
    EXPECT_EQ(f.password->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.password->visibilityButton()->currentIconName(), u"visibility_off"_s) << "crossed-out eye while hidden";
    QTest::mouseClick(f.password->visibilityButton(), Qt::LeftButton);
    EXPECT_FALSE(f.password->isTextHidden());
    EXPECT_EQ(f.password->visibilityButton()->currentIconName(), u"visibility"_s);
}

TEST(AppTextFieldTest, FormatterRewritesEachEdit)
{
    FormFixture f;
    auto* code = new AppTextField(u"Team code (optional)"_s, f.page);
    f.page->layout()->addWidget(code);
    // Upper case, letters and digits only, at most six, grouped by three.
    code->setInputFormatter([](const AppTextField::EditValue&, const AppTextField::EditValue& after) {
        QString kept;
        // Upper-casing comes before the filter, so lower-case letters are kept. The filter also
        // drops the hyphen left by the previous edit, which lets the grouping start afresh instead
        // of collecting hyphens.
        for (const QChar ch : after.text.toUpper()) {
            if ((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')) {
                kept += ch;
            }
        }
        // The cut comes before the hyphen goes in, so the limit of six counts letters and digits
        // alone: "ABCDEFG" becomes "ABCDEF" and then "ABC-DEF".
        kept.truncate(6);
        // Three characters or fewer stay ungrouped, so "ABC" has no trailing hyphen and the fourth
        // character turns it into "ABC-D".
        const QString grouped = kept.size() > 3 ? kept.left(3) + u'-' + kept.mid(3) : kept;
        // The second value is the length of the rewritten text, hyphen included: 7 for "ABC-DEF".
        return AppTextField::EditValue{grouped, static_cast<int>(grouped.size())};
    });
    QSignalSpy changed(code, &AppTextField::textChanged);
    code->setFocus();
    // The space is filtered out, so the text goes "ABC", "ABC" again, "ABC-D", "ABC-DE",
    // "ABC-DEF".
    QTest::keyClicks(code->lineEdit(), u"abc def"_s);
    EXPECT_EQ(code->text(), u"ABC-DEF"_s);
    // The signal has to carry the rewritten text, not the raw keystrokes, since listeners take the
    // value from its argument.
    EXPECT_EQ(changed.last().at(0).toString(), u"ABC-DEF"_s);
    QTest::keyClicks(code->lineEdit(), u"g"_s);
    EXPECT_EQ(code->text(), u"ABC-DEF"_s) << "characters beyond the sixth are dropped";
}

} // namespace

namespace {

// A text that can't be saved (a lone surrogate, e.g. pasted) fails validation before the field's
// own rule, and only its own message goes when the text is mended.
TEST(AppTextFieldTest, ATextThatCantBeSavedFailsEveryValidationWithItsOwnMessage)
{
    const QString refusal = u"This text contains a character that can't be saved."_s;
    // In UTF-16 a high surrogate must be followed directly by a low one. This pair in that order
    // encodes U+1F3C8; either half alone, or the two reversed, encodes no character.
    const QChar high(0xD83C);
    const QChar low(0xDFC8);
    struct Case {
        QString text;
        bool savable;
    };
    // The texts all contain '@' and so satisfy emailRule, which leaves the surrogates as the sole
    // reason for a refusal: a high at the end, a low at the start, the pair reversed, then the
    // pair in order.
    const Case cases[] = {
        {u"coach@team.org"_s + high, false},
        {QString(low) + u"coach@team.org"_s, false},
        {u"coach"_s + low + high + u"@team.org"_s, false},
        {u"coach"_s + high + low + u"@team.org"_s, true},
    };
    for (const Case& c : cases) {
        FormFixture f;
        // With the password filled in, the form's answer below depends on the email alone.
        f.password->setText(u"x"_s);
        f.email->setText(c.text);
        EXPECT_EQ(f.email->validate(), c.savable);
        EXPECT_EQ(f.email->errorText(), c.savable ? QString() : refusal);
        EXPECT_EQ(f.form->validate(), c.savable);
        EXPECT_EQ(f.email->checkSavable(), c.savable);
    }
    FormFixture f;
    f.email->setText(u"coach"_s + high);
    EXPECT_FALSE(f.email->checkSavable());
    // "coach" would fail emailRule, yet checkSavable() is expected to accept it: this check looks
    // at whether the text can be saved and leaves the field's own rule out.
    f.email->setText(u"coach"_s);
    EXPECT_TRUE(f.email->checkSavable());
    EXPECT_TRUE(f.email->errorText().isEmpty()) << "mending the text takes the refusal away";
    f.email->setErrorText(u"Please enter a valid email"_s);
    EXPECT_TRUE(f.email->checkSavable());
    EXPECT_EQ(f.email->errorText(), u"Please enter a valid email"_s) << "another message stays";
}

} // namespace
