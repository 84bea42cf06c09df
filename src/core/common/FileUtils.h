#pragma once

#include <QByteArray>
#include <QString>

namespace pelmar {

QString IncludeTrailingPathDelimiter(const QString &aPath);
bool ForceDirectories(const QString &aPath);

// Writes the whole file through a temporary in the same folder and renames it into place, so
// that a failed write leaves the previous file as it was. Creates missing folders.
// Raises EInOutError with a Polish message when the file cannot be written.
void WriteFileAtomic(const QString &aFileName, const QByteArray &aData);
bool TryWriteFileAtomic(const QString &aFileName, const QByteArray &aData);

// Reads a whole file; EInOutError when it cannot be opened.
QByteArray ReadWholeFile(const QString &aFileName);

} // namespace pelmar
