// "Sprawdź" of the documents tab: the found document in the receipt verification window.
#include "gui/browser/DocumentsTab.h"

#include "gui/documents/DocumentWindows.h"
#include "gui/documents/ReceiptForm.h"

#include "core/analysis/Receipt.h"
#include "core/archive/DocumentVerification.h"
#include "core/common/Interaction.h"

#include <QTableView>

namespace pelmar
{

// Reads the current row's document again from its file by printout number and shows it in a new
// verification form, returning that form. It returns null when the list is empty or the read
// fails.
QWidget *TDocumentsTab::OpenDocument()
{
    const TFoundRow *row = FModel->Row(CurrentRow());
    if (!row)
        return nullptr;
    TReceipt receipt;
    // A failed read only warns the user; no window is opened.
    if (!ReadDocument(row->File, row->PrintoutNo, receipt)) {
        Interaction().message(QStringLiteral("Informacja"),
                              QStringLiteral("Nie znaleziono paragonu spełniającego zadane kryteria"),
                              TMsgIcon::Warning);
        return nullptr;
    }
    auto *form = new TVEDRAReceiptForm;
    form->Load(receipt);
    ShowDocumentWindow(this, form);
    return form;
}

} // namespace pelmar
