// Qt's own dialogs as the user meets them: Polish texts, and a save dialog whose question
// about overwriting concerns the file that will really be written.
#include "gui/common/GuiSupport.h"
#include "gui/common/SaveDialog.h"
#include "gui/common/Translations.h"

#include "TestUtil.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

TEST(StandardDialogs, ButtonsOfStandardDialogsArePolish)
{
    ASSERT_FALSE(InstallPolishTranslations(*qApp).isEmpty())
        << "Qt's Polish translations are missing (qt6-translations-l10n)";
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Anuluj"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove(u'&'), QStringLiteral("Tak"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove(u'&'), QStringLiteral("Nie"));
    // The context menu of every text field.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo").remove(u'&'), QStringLiteral("Cofnij"));
}

// Once a display name is set, the platform appends it to the title of every top-level window and
// dialog ("Błędne dane — Przegladarka wydruków fiskalnych"), and short captions are cut. The
// start-up must leave it unset; then it merely follows the application name.
TEST(StandardDialogs, StartUpSetsNoDisplayNameThatTitlesWouldCarry)
{
    const QString testName = QCoreApplication::applicationName();
    SetApplicationIdentity(*qApp);
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Przegladarka wydruków fiskalnych"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("KARVENT"));
    QCoreApplication::setApplicationName(QStringLiteral("próba"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("próba"))
        << "a display name of its own was set: every title gets it appended";
    QCoreApplication::setApplicationName(testName);
}

namespace
{

// Runs AskSaveFileName with the name typed in and the overwrite question answered; returns
// what it gave back and the questions asked.
QString typeAndSave(const QString &aFolder, const QString &aTyped, QMessageBox::StandardButton aAnswer,
                    QStringList &aQuestions)
{
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setDirectory(aFolder);
        dialog->selectFile(aTyped);
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                aQuestions << box->text();
                box->button(aAnswer)->click();
            }
        });
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept, which asks about overwriting
        if (dialog->isVisible())
            dialog->reject();
    });
    return AskSaveFileName(nullptr, QStringLiteral("Zapisz"), QStringLiteral("Pliki tekstowe (*.txt)"),
                           QStringLiteral("txt"));
}

} // namespace

TEST(StandardDialogs, TheOverwriteQuestionConcernsTheFileThatIsWritten)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("raport.txt")), "stary");
    const struct {
        const char *Typed;
        QMessageBox::StandardButton Answer;
        bool Asked;
        const char *Result; // empty: cancelled
    } cases[] = {
        {"raport", QMessageBox::No, true, ""},
        {"raport", QMessageBox::Yes, true, "raport.txt"},
        {"raport.txt", QMessageBox::Yes, true, "raport.txt"},
        {"nowy", QMessageBox::Yes, false, "nowy.txt"},
    };
    for (const auto &c : cases) {
        QStringList questions;
        const QString name = typeAndSave(dir.path(), QString::fromUtf8(c.Typed), c.Answer, questions);
        EXPECT_EQ(name.isEmpty() ? QString() : QFileInfo(name).fileName(), QString::fromUtf8(c.Result))
            << c.Typed;
        EXPECT_EQ(questions.size(), c.Asked ? 1 : 0) << c.Typed;
        if (c.Asked && !questions.isEmpty()) {
            EXPECT_TRUE(questions[0].contains(QStringLiteral("raport.txt"))) << questions[0].toStdString();
        }
    }
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("raport.txt"))), QByteArray("stary"));
}
