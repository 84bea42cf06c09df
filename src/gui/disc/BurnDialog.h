// VEDRABurnForms: the burn dialog "Nagrywanie".
#pragma once

#include "disc/DiscMaster.h"
#include "disc/DiscRecorder.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace pelmar
{

class THelpWindow;

// Writes the folder of one device, or the whole electronic-copy archive, to a recordable disc,
// or to an ISO image file when the user chooses so (always offered; chosen by itself when the
// system has no recorder).
class TVEDRABurnForm : public QDialog
{
    Q_OBJECT
public:
    // aArchiveFolder: the electronic-copy folder ("CDData"), the archive's by default;
    // aExtraRecorders: drive addresses offered besides the system's ("stdio:FILE").
    explicit TVEDRABurnForm(QWidget *aParent = nullptr, const QString &aArchiveFolder = {},
                            const QStringList &aExtraRecorders = {});
    ~TVEDRABurnForm() override;

    static QString ImageFileEntry() { return QStringLiteral("Plik obrazu płyty (ISO)"); }
    static QString NoRecorderText()
    {
        return QStringLiteral("Nie znaleziono nagrywarki. Można zapisać obraz płyty do pliku ISO.");
    }

    QComboBox *DeviceList() const { return FIDNoComboBox; }
    QComboBox *DriveList() const { return FDriveComboBox; }
    QLabel *StatusLabel() const { return FStateLB; }
    QProgressBar *ProgressBar() const { return FProgressBar; }
    QPushButton *BurnButton() const { return FBurnButton; }
    QPushButton *CancelButton() const { return FCancelButton; }
    TDiscMaster &DiscMaster() { return *FDiscMaster; }
    // Adds a recorder before the image-file entry (a drive that appeared later, tests).
    void AddRecorder(std::unique_ptr<TDiscRecorder> aRecorder);
    // Asks where the image file goes; empty cancels. A file dialog unless replaced.
    std::function<QString()> AskImageFile;
    // The "Nagraj" button's work.
    void Burn();

private:
    void FillDeviceList();
    void DriveChanged(int aIndex);
    void SetStatus(const QString &aText);
    void ProgressWriter(int aCompleted, int aTotal);
    void ShowHelp();
    TDiscRecorder *SelectedRecorder() const;

    QString FArchiveFolder;
    std::unique_ptr<TDiscMaster> FDiscMaster;
    TDiscRecorderList FRecorderList;
    QComboBox *FIDNoComboBox;
    QComboBox *FDriveComboBox;
    QLabel *FStateLB;
    QProgressBar *FProgressBar;
    QPushButton *FHelpButton;
    QPushButton *FBurnButton;
    QPushButton *FCancelButton;
    QPointer<THelpWindow> FHelpWindow;
};

} // namespace pelmar
