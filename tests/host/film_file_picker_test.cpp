/*
 * Drives the film picker through the channel as the application would, with real key presses and
 * clicks on the dialog. A request is sent without waiting, the dialog is found under the window,
 * and the answer turns up in a shared slot after the dialog closes. The reference that comes with
 * a chosen file is then given to a second harness on the same key folder, which has to lead back
 * to the same film. Cancelling and unusable references answer a successful null and not an error.
 */
#include <host/film_file_picker.h>

#include <tests/host/support/trim_channel_harness.h>
#include <tests/support/test_support.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using host_testing::ReceivedAnswer;
using host_testing::TrimChannelHarness;

namespace {

// The window is the parent handed to the harness, and openDialog searches its children, so it has
// to be shown before a test asks for a file.
class FilmFilePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(800, 600);
        m_window.show();
        m_film = m_files.filePath(u"week 3 vs eagles.mp4"_s);
        QFile file(m_film);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("film");
    }

    // Asks for a file; the answer lands in the returned slot once the dialog closes.
    static std::shared_ptr<std::optional<ReceivedAnswer>> startPicking(TrimChannelHarness& channel)
    {
        return channel.callLater(u"pickVideoReference"_s);
    }

    // Polls until the dialog exists and is visible, because the request is answered later and the
    // dialog is not there when callLater returns. Gives null, or a dialog still hidden, if the
    // wait runs out.
    QFileDialog* openDialog()
    {
        QFileDialog* dialog = nullptr;
        testing_support::waitUntil([&] {
            dialog = m_window.findChild<QFileDialog*>(QString::fromUtf16(host::FilmFilePicker::kDialogObjectName));
            return dialog != nullptr && dialog->isVisible();
        });
        return dialog;
    }

    // Relies on the object names of Qt's own file dialog widgets. A dialog drawn by the desktop
    // would have no such children and the result would be null.
    static QPushButton* acceptButton(QFileDialog* dialog)
    {
        auto* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s);
        return buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
    }

    QWidget m_window;
    QTemporaryDir m_keys;
    QTemporaryDir m_files;
    QString m_film;
};

TEST_F(FilmFilePickerTest, ChoosingAFileAnswersItsPathAndAReferenceThatReopensAfterARestart)
{
    QString reference;
    {
        // This harness lives in an inner block, so it is gone before the second one is built.
        // Nothing but the folders and the reference text survives, as after a restart.
        TrimChannelHarness channel({m_files.path(), m_keys.path()}, &m_window);
        auto received = startPicking(channel);
        QFileDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), u"Choose the game film to upload"_s);
        EXPECT_TRUE(dialog->isModal());
        EXPECT_EQ(dialog->nameFilters().size(), 1);
        EXPECT_TRUE(dialog->nameFilters().first().contains(u"*.mp4"_s));
        EXPECT_TRUE(dialog->nameFilters().first().contains(u"*.mov"_s));
        EXPECT_FALSE(dialog->nameFilters().first().contains(u"*.txt"_s));
        QPushButton* upload = acceptButton(dialog);
        ASSERT_NE(upload, nullptr);
        // The button is looked up by its Open role, but its label has been changed to suit the
        // upload.
        EXPECT_EQ(upload->text(), u"Upload"_s);

        auto* nameField = dialog->findChild<QLineEdit*>(u"fileNameEdit"_s);
        ASSERT_NE(nameField, nullptr);
        // Types the full path, so the result does not depend on the folder in which the dialog
        // opened.
        QTest::keyClicks(nameField, m_film);
        QTest::mouseClick(upload, Qt::LeftButton);
        ASSERT_TRUE(testing_support::waitUntil([&] { return received->has_value(); }));
        // The first star reaches the optional in the shared slot, the second the answer inside it.
        const ReceivedAnswer& answer = **received;
        ASSERT_TRUE(answer.outcome.isSuccess());
        // The answer must arrive on the application's main thread.
        EXPECT_EQ(answer.thread, QCoreApplication::instance()->thread());
        const QVariantMap picked = answer.outcome.value.toMap();
        EXPECT_EQ(picked.value(u"path"_s).toString(), m_film);
        // The type is checked before the conversion, since toString would also turn a number into
        // text.
        ASSERT_EQ(picked.value(u"bookmark"_s).typeId(), QMetaType::QString);
        reference = picked.value(u"bookmark"_s).toString();
    }
    TrimChannelHarness restarted({m_files.path(), m_keys.path()}, &m_window);
    const auto reopened = restarted.call(u"accessSource"_s, QVariantMap{{u"bookmark"_s, reference}});
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->outcome.value.toString(), m_film);
}

TEST_F(FilmFilePickerTest, CancellingAnswersNull)
{
    TrimChannelHarness channel({m_files.path(), m_keys.path()}, &m_window);
    auto received = startPicking(channel);
    QFileDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s);
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(testing_support::waitUntil([&] { return received->has_value(); }));
    EXPECT_TRUE((*received)->outcome.isSuccess());
    // An invalid QVariant is how null shows up here. Together with the success above, it keeps a
    // cancelled choice apart from a failure.
    EXPECT_FALSE((*received)->outcome.value.isValid());
}

TEST_F(FilmFilePickerTest, AccessSourceAnswersNullForAnythingButAValidReference)
{
    TrimChannelHarness channel({m_files.path(), m_keys.path()}, &m_window);
    // In order: no arguments, a map without the key, a number where text belongs, text that is not
    // base64, and base64 that is far too short to be a reference. All of them give null, so the
    // caller has a single case to handle.
    const QVariant cases[] = {QVariant(), QVariantMap{}, QVariantMap{{u"bookmark"_s, qint64(3)}},
                              QVariantMap{{u"bookmark"_s, u"***"_s}}, QVariantMap{{u"bookmark"_s, u"QUJD"_s}}};
    for (const QVariant& arguments : cases) {
        const auto answer = channel.call(u"accessSource"_s, arguments);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->outcome.isSuccess());
        EXPECT_FALSE(answer->outcome.value.isValid());
    }
}

} // namespace
