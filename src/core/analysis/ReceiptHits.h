// Unit uDailyReportExtractor: the receipt scan around the places a searched text occurs.
#pragma once

#include "core/analysis/ByteSearch.h"
#include "core/analysis/ReceiptScanner.h"
#include "core/formats/IDFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace pelmar
{

// Bytes that every printout meeting the criteria holds on one of its lines (any one of them):
// the text, else the goods' names in any case, else the storno mark. Empty when the criteria
// name none of these.
std::vector<TByteFinder> ReceiptSignature(const TReceiptCriteria &aCriteria);

// ScanReceipts over a data file's raw bytes that reads only the printouts around the places
// where the signature occurs (every line when it is empty, or in one-document mode); it delivers
// what ScanReceipts over all the file's lines delivers. aPrefix and aKeep cut the lines as the
// extractor's line filter does (aPrefix 0: lines as they are). aFirstHits, when given, holds
// where each of the signature's texts first occurs in aData (-1: nowhere), found by the caller.
bool ScanReceiptsAroundHits(const TReceiptCriteria &aCriteria, const std::vector<TByteFinder> &aSignature,
                            QByteArrayView aData, qsizetype aPrefix, qsizetype aKeep,
                            const QString &aFileName, TReceipt &aReceipt, const TAddRcpData &aAddRcpData,
                            const TAddRcpSummary &aAddRcpSummary,
                            const std::vector<qsizetype> *aFirstHits = nullptr);

// ExtractReceipt over a data file's bytes already in memory, with the same deliveries; with a
// signature only the printouts around its places are read. aHeader, when the caller has read
// the file's header from the same bytes already, spares reading it again.
bool ExtractReceiptFromData(const TReceiptCriteria &aCriteria, const std::vector<TByteFinder> &aSignature,
                            const QByteArray &aData, const QString &aFileName, TReceipt &aReceipt,
                            const TAddRcpData &aAddRcpData, const TAddRcpSummary &aAddRcpSummary,
                            const TReportFileHeader *aHeader = nullptr);

} // namespace pelmar
