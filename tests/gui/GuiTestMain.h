#pragma once

#include <QString>
#include <QStringList>

namespace pelmar::test
{

// The text of a PDF file as pdftotext gives it (poppler-utils).
QString pdfText(const QString &aPdf);

} // namespace pelmar::test
