#pragma once

#include <QByteArray>

namespace pelmar
{

// Tokenizer over one buffer per thread: a call with a source loads it; each call returns the
// text before the first occurrence of aSeparator (which may be several characters) and keeps
// what follows. Without the separator the whole rest is returned and the buffer empties.
QByteArray NextToken(const QByteArray &aSource, const QByteArray &aSeparator);
QByteArray NextToken(const QByteArray &aSeparator); // continues in the same buffer

// Value of a hexadecimal text (either case). EConvertError "Invalid hex AnsiString (...)".
qint64 HexToInt(const QByteArray &aText);
// Each byte as two upper-case hexadecimal digits.
QByteArray HexEncode(const QByteArray &aBytes);
int CountChar(char aChar, const QByteArray &aText);

} // namespace pelmar
