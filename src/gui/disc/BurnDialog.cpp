/*
 * Builds the burn dialog, lists the archive's device folders and the recorders found, and writes
 * the chosen folder or all of them to a disc or an ISO image through a TDiscMaster. Each drive
 * item stores a raw TDiscRecorder pointer whose recorder FRecorderList holds; the image-file entry
 * comes last with a null pointer. DriveChanged passes the current item's pointer on as the active
 * recorder. Burn disables both buttons, stages content, records, then clears the staged content
 * and shows either "Koniec" or the error text. Status and progress updates repaint and pump
 * non-input events so the dialog redraws during the blocking work.
 */
#include "gui/disc/BurnDialog.h"

#include "gui/common/GuiSupport.h"
#include "gui/shell/HelpWindow.h"

#include "disc/ArchiveDisc.h"
#include "disc/DiscBurnerException.h"

#include "core/common/Interaction.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmar
{

namespace
{
// One keyword serves as both the dialog's help keyword and the topic the Pomoc button opens.
const QString BurnKeyword = QStringLiteral("Zapis danych");
// Placeholder device entry; Burn compares the current text with it to decide whether the burn
// button may be enabled again.
const QString NotFound = QStringLiteral("(nie znaleziono)");
} // namespace

TVEDRABurnForm::TVEDRABurnForm(QWidget *aParent, const QString &aArchiveFolder,
                               const QStringList &aExtraRecorders)
    : QDialog(aParent)
    , FArchiveFolder(aArchiveFolder.isEmpty() ? ArchiveECopyFolder() : aArchiveFolder)
    , FDiscMaster(std::make_unique<TDiscMaster>())
    , FIDNoComboBox(new QComboBox(this))
    , FDriveComboBox(new QComboBox(this))
    , FStateLB(new QLabel(this))
    , FProgressBar(new QProgressBar(this))
    , FHelpButton(new QPushButton(QStringLiteral("Pomoc"), this))
    , FBurnButton(new QPushButton(QStringLiteral("Nagraj"), this))
    , FCancelButton(new QPushButton(QStringLiteral("Anuluj"), this))
{
    setObjectName(QStringLiteral("VEDRABurnForm"));
    setWindowTitle(QStringLiteral("Nagrywanie"));
    SetHelpKeyword(this, BurnKeyword);
    FIDNoComboBox->setObjectName(QStringLiteral("IDNoComboBox"));
    FDriveComboBox->setObjectName(QStringLiteral("com_Drive"));
    FStateLB->setObjectName(QStringLiteral("StateLB"));
    FStateLB->setWordWrap(true);
    FStateLB->setMinimumWidth(320);
    FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    FProgressBar->setValue(0);
    FBurnButton->setObjectName(QStringLiteral("BurnButton"));
    FBurnButton->setDefault(true);
    FCancelButton->setObjectName(QStringLiteral("CancelButton"));
    FHelpButton->setObjectName(QStringLiteral("HelpButton"));

    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(
        QStringLiteral("<b>Nagrywanie danych na nośnik optyczny</b><br>Wybierz źródło danych."), this);
    header->setObjectName(QStringLiteral("Header"));
    layout->addWidget(header);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Urządzenie fiskalne:"), FIDNoComboBox);
    form->addRow(QStringLiteral("Napęd:"), FDriveComboBox);
    form->addRow(QStringLiteral("Status:"), FStateLB);
    form->addRow(QStringLiteral("Postęp:"), FProgressBar);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FHelpButton);
    buttons->addStretch();
    buttons->addWidget(FBurnButton);
    buttons->addWidget(FCancelButton);
    layout->addLayout(buttons);

    // Runs before the recorders are listed and may leave the burn button disabled when no device
    // folder exists.
    FillDeviceList();

    FDiscMaster->SetExtraRecorderPaths(aExtraRecorders);
    RunAction([this] { FDiscMaster->GetRecorderList(FRecorderList); });
    for (const auto &[text, recorder] : FRecorderList.ToStrings())
        FDriveComboBox->addItem(text, QVariant::fromValue(static_cast<void *>(recorder)));
    // The image-file entry always goes last with null data; AddRecorder inserts before it, and
    // Burn recognises it by its null data together with its text.
    FDriveComboBox->addItem(ImageFileEntry(), QVariant::fromValue(static_cast<void *>(nullptr)));
    // Both callbacks drive the same bar; ProgressWriter takes its maximum from whichever total
    // arrives.
    FDiscMaster->OnAddProgress = [this](int aCompleted, int aTotal) { ProgressWriter(aCompleted, aTotal); };
    FDiscMaster->OnBlockProgress = [this](int aCompleted, int aTotal) { ProgressWriter(aCompleted, aTotal); };
    FDriveComboBox->setCurrentIndex(0);
    // The currentIndexChanged connection is only made below, so the first selection is handed to
    // the disc master here. With no recorders, item 0 is the image entry, so a null recorder
    // becomes active.
    DriveChanged(0);
    if (FRecorderList.Count() == 0)
        SetStatus(NoRecorderText());

    connect(FDriveComboBox, &QComboBox::currentIndexChanged, this, &TVEDRABurnForm::DriveChanged);
    connect(FBurnButton, &QPushButton::clicked, this, [this] { Burn(); });
    connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FHelpButton, &QPushButton::clicked, this, [this] { ShowHelp(); });

    // Default prompt; it can be swapped out, for example so a test can supply a path without a
    // dialog.
    AskImageFile = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz obraz płyty"),
                                            QDir::home().filePath(QStringLiteral("archiwum.iso")),
                                            QStringLiteral("Obrazy płyt (*.iso)"));
    };
    // The dialog's size follows the layout's size hint, so it resizes itself when the status text
    // wraps onto more lines.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TVEDRABurnForm::~TVEDRABurnForm() = default;

void TVEDRABurnForm::FillDeviceList()
{
    FIDNoComboBox->clear();
    const QStringList keys = ArchiveDeviceKeys(FArchiveFolder);
    // With no device keys, only the placeholder is listed and burning stays disabled.
    if (keys.isEmpty()) {
        FIDNoComboBox->addItem(NotFound);
        FBurnButton->setEnabled(false);
        return;
    }
    FIDNoComboBox->addItems(keys);
    // The all-devices entry goes after the keys; Burn passes the combo text on to
    // StageArchiveContent unchanged.
    FIDNoComboBox->addItem(AllDevicesEntry());
    FIDNoComboBox->setCurrentIndex(0);
}

void TVEDRABurnForm::AddRecorder(std::unique_ptr<TDiscRecorder> aRecorder)
{
    TDiscRecorder *r = aRecorder.get();
    const QString text = r->ToString();
    FRecorderList.Add(std::move(aRecorder));
    // Inserting at count() - 1 keeps the image-file entry last; this relies on the constructor
    // having already added that entry.
    FDriveComboBox->insertItem(FDriveComboBox->count() - 1, text,
                               QVariant::fromValue(static_cast<void *>(r)));
    // Clears only the no-recorder notice, leaving any other status text in place.
    if (FStateLB->text() == NoRecorderText())
        SetStatus(QString());
}

TDiscRecorder *TVEDRABurnForm::SelectedRecorder() const
{
    // Null when the image-file entry is selected.
    return static_cast<TDiscRecorder *>(FDriveComboBox->currentData().value<void *>());
}

void TVEDRABurnForm::DriveChanged(int)
{
    FDiscMaster->SetActiveRecorder(SelectedRecorder());
}

void TVEDRABurnForm::SetStatus(const QString &aText)
{
    FStateLB->setText(aText);
    // Repaint plus processEvents without user input shows the text during blocking work but lets
    // no click through.
    FStateLB->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TVEDRABurnForm::ProgressWriter(int aCompleted, int aTotal)
{
    // The maximum is reset only when the total changes; with 30 of 120 done, the bar shows 25%.
    if (aTotal != FProgressBar->maximum())
        FProgressBar->setMaximum(aTotal);
    FProgressBar->setValue(aCompleted);
    FProgressBar->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TVEDRABurnForm::Burn()
{
    const bool imageFile = FDriveComboBox->currentData().value<void *>() == nullptr &&
                           FDriveComboBox->currentText() == ImageFileEntry();
    QString file;
    if (imageFile) {
        // An empty name, whether from a cancelled prompt or no prompt at all, returns before any
        // button is disabled.
        file = AskImageFile ? AskImageFile() : QString();
        if (file.isEmpty())
            return;
    }
    FBurnButton->setEnabled(false);
    FCancelButton->setEnabled(false);
    QString failure;
    try {
        SetStatus(QStringLiteral("Weryfikacja dysku..."));
        if (!imageFile) {
            // No recorder or no disc ends here with the reason, never with a bare "Koniec".
            TDiscRecorder *recorder = SelectedRecorder();
            if (!recorder)
                EDiscBurnerException::Check(discerr::NoActiveRecorder);
            if (recorder->MediaFlags() & mfNoMedia)
                EDiscBurnerException::Check(discerr::NoMedia);
            FDiscMaster->SetActiveRecorder(recorder);
        }
        SetStatus(QStringLiteral("Weryfikacja danych..."));
        SetStatus(QStringLiteral("Nagrywanie..."));
        // Clearing before staging keeps content left over from an earlier run off the new disc or
        // image.
        FDiscMaster->ClearFormatContent();
        StageArchiveContent(*FDiscMaster, FArchiveFolder, FIDNoComboBox->currentText());
        if (imageFile)
            FDiscMaster->RecordImageFile(file, false);
        else
            FDiscMaster->RecordDisc(false, true);
    } catch (const EPelmarError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        // what() gives a narrow string, which is read in the local 8-bit encoding.
        failure = QString::fromLocal8Bit(e.what());
    }
    // Reached after a success or a caught failure, so staged content does not linger until the
    // next run.
    FDiscMaster->ClearFormatContent();
    // Re-enabled unless the device list holds only the not-found placeholder.
    FBurnButton->setEnabled(FIDNoComboBox->currentText() != NotFound);
    FCancelButton->setEnabled(true);
    // After a run, the cancel button reads "Koniec" but still rejects the dialog.
    FCancelButton->setText(QStringLiteral("Koniec"));
    SetStatus(failure.isEmpty() ? QStringLiteral("Koniec") : failure);
    // A failure is shown both in the status label and in a message box.
    if (!failure.isEmpty())
        Interaction().message(QStringLiteral("Błąd"), failure, TMsgIcon::Error);
}

void TVEDRABurnForm::ShowHelp()
{
    // The QPointer turns null if the help window is destroyed, so it is created again when needed.
    if (!FHelpWindow)
        FHelpWindow = new THelpWindow(this);
    FHelpWindow->ShowTopic(BurnKeyword);
    FHelpWindow->show();
    FHelpWindow->raise();
}

} // namespace pelmar
