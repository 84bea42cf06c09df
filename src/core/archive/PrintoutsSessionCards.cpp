// The printouts session: the data holders (cards) of the device and the ranges they hold.
#include "core/archive/PrintoutsSession.h"
#include "core/archive/PrintoutsSessionTexts.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/ArchiveLayout.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/common/Logger.h"
#include "core/formats/FMRecord.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/IDFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace pelmar
{

using namespace sessiontexts;

// Index 0 is "Wszystkie" and each entry of the ID history, including its last (open-range) one,
// gets an item, so the item index is the card index SelectCard takes; a history of 3 entries gives
// 4 items.
QStringList TPrintoutsSession::CardItems() const
{
    QStringList items{QStringLiteral("Wszystkie")};
    for (int i = 1; i <= FIDFileReader->Count(); ++i)
        items << QStringLiteral("Karta nr %1").arg(i);
    return items;
}

bool TPrintoutsSession::LoadCardHistory(const QString &aIdHistFile)
{
    // The previous history is dropped before loading, even when LoadFromFile fails, and the
    // selection goes back to "Wszystkie".
    FIDFileReader = std::make_unique<TIDFileReader>();
    FSelectedCard = 0;
    return FIDFileReader->LoadFromFile(aIdHistFile, false);
}

void TPrintoutsSession::SelectCard(int aIndex)
{
    // history counts the closed cards, all entries but the last. A closed card lists its own
    // range; the last card (an index past history, with at least one closed card) starts after the
    // last closed card, e.g. 3 entries give history 2, and index 3 takes from = entry 1's
    // LastReportNo + 1 and the default upper bound. Index 0, or no closed cards, keeps the full
    // default range.
    const int history = std::max(0, FIDFileReader->Count() - 1);
    int from = FirstReportNumber, to = LastReportNumber;
    if (aIndex >= 1 && aIndex <= history) {
        const TIDFileRecord *r = FIDFileReader->GetItem(aIndex - 1);
        from = r->FirstReportNo;
        to = r->LastReportNo;
    } else if (aIndex > history && history > 0) {
        from = FIDFileReader->GetItem(history - 1)->LastReportNo + 1;
    }
    FSelectedCard = std::clamp(aIndex, 0, FIDFileReader->Count());
    // An opened folder is listed where it lies; imports list the device's archive folder.
    const QString folder =
        SourceType == SDCard ? DeviceFolder : DeviceDataDir(FFiscalNo, FECopy, FIsFiscal, ExternalData);
    // Report numbers below 1 are raised to 1 before listing.
    const TStoredFiles stored = ListStoredFiles(folder, std::max(from, 1), to);
    {
        // The freeze lives only in this block, so display updates are on again before the report
        // is rebuilt, and also when appending throws.
        TDisplayFreeze freeze(*this);
        ClearRows();
        for (const TStoredFile &f : stored.Rows)
            AppendRow({f.PrintoutNo, f.Date, f.File, {}});
    }
    // The old report is dropped so the extraction below builds the chosen card's report afresh.
    FReportLines.clear();
    ExtractDataFromFiles();
}

QList<TCardRange> TPrintoutsSession::CardHistory() const
{
    QList<TCardRange> out;
    // i + 1 < Count leaves out the last entry, the open range of the current card.
    for (int i = 0; i + 1 < FIDFileReader->Count(); ++i) {
        const TIDFileRecord *r = FIDFileReader->GetItem(i);
        out.append({r->FirstReportNo, r->LastReportNo, r->FirstReportDate, r->LastReportDate});
    }
    return out;
}

QByteArrayList TPrintoutsSession::CardRangeWarnings(bool aByNumbers, int aFromNo, int aToNo,
                                                    TDateTime aFromDate, TDateTime aToDate) const
{
    return pelmar::CardRangeWarnings(CardHistory(), FSelectedCard, FDailyReportFormatter->LineLen, aByNumbers,
                                     aFromNo, aToNo, aFromDate, aToDate);
}

QByteArrayList CardRangeWarnings(const QList<TCardRange> &aHistory, int aSelected, int aLineLen,
                                 bool aByNumbers, int aFromNo, int aToNo, TDateTime aFromDate,
                                 TDateTime aToDate)
{
    QByteArrayList out;
    const int history = int(aHistory.size());
    if (history < 2)
        return out;
    // The loop runs i from 1 to history-1 and reads aHistory[i - 1], so the last card of aHistory
    // never gets a warning; with fewer than two cards nothing qualifies, which is why the early
    // return above applies. The card numbers i match the 1-based aSelected of the card list.
    for (int i = 1; i < history; ++i) {
        if (i == aSelected)
            continue;
        const TCardRange &r = aHistory[i - 1];
        QByteArray start, end;
        if (aByNumbers) {
            const int a = r.FirstNo, b = r.LastNo;
            // A card is warned about when the range's start or end falls inside it, or when it
            // lies wholly inside the range; the warning shows the overlap, e.g. card 10..20 and
            // range 15..30 give "od 15 do 20".
            const bool s = a <= aFromNo && aFromNo <= b;
            const bool e = a <= aToNo && aToNo <= b;
            if (!s && !e && !(aFromNo <= a && b <= aToNo))
                continue;
            start = QByteArray::number(s ? aFromNo : a);
            end = QByteArray::number(e ? aToNo : b);
        } else {
            // Dates are compared by day only, so the times of the reports and of the filter fields
            // do not matter.
            const TDateTime a = DateOf(r.FirstDate), b = DateOf(r.LastDate);
            const TDateTime from = DateOf(aFromDate), to = DateOf(aToDate);
            const bool s = a <= from && from <= b;
            const bool e = a <= to && to <= b;
            if (!s && !e && !(from <= a && b <= to))
                continue;
            start = ShortDate(s ? from : a);
            end = ShortDate(e ? to : b);
        }
        // Each warned card takes two lines: the range, then the card number.
        out << RightAligned("Uwaga, raporty z zakresu od " + start + " do " + end, aLineLen);
        out << RightAligned(W1250(" znajdują się na karcie nr ") + QByteArray::number(i), aLineLen);
    }
    return out;
}

} // namespace pelmar
