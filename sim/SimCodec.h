#pragma once

#include <QByteArray>
#include <QStringView>

namespace pelmar::sim
{

// The simulator's own Windows-1250 table: it must not share the program's codec, or one
// mistake in both would pass every test.
QByteArray toCp1250(QStringView aText);
QString fromCp1250(const QByteArray &aBytes);

// A Windows-1250 constant written as readable UTF-8 source.
QByteArray cp(const char *aUtf8);

} // namespace pelmar::sim
