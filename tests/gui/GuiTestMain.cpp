/*
 * Starts one QApplication for the whole GUI test run through a global gtest environment, on the
 * offscreen platform with test-mode standard paths and Polish format settings, and deletes it at
 * the end. Also provides pdfText, which runs pdftotext with -layout and returns its standard
 * output.
 */
#include "GuiTestMain.h"

#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"

#include "TestUtil.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace
{

// Widgets need an application object; gtest_main gives us none.
class TGuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QStandardPaths::setTestModeEnabled(true);
        // Static because QApplication keeps references to argc and argv for its whole lifetime.
        static int argc = 1;
        static char name[] = "test_gui";
        static char *argv[] = {name, nullptr};
        FApp = new QApplication(argc, argv);
        pelmar::FormatSettings() = pelmar::TFormatSettings::Polish();
    }
    void TearDown() override
    {
        delete FApp;
        FApp = nullptr;
    }

private:
    QApplication *FApp = nullptr;
};

[[maybe_unused]] auto *gEnvironment = ::testing::AddGlobalTestEnvironment(new TGuiEnvironment);

} // namespace

namespace pelmar::test
{

QString pdfText(const QString &aPdf)
{
    const TRun r = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), aPdf, QStringLiteral("-")});
    return QString::fromUtf8(r.Out);
}

} // namespace pelmar::test
