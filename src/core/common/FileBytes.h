#pragma once

#include "core/common/LargePageBuffer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pelmar
{

// A file's bytes in memory, read with plain system reads into one buffer that is kept from file
// to file. Meant for work that reads many files one after the other (searches, reports over an
// archive): keep one per thread (thread_local, or one per worker) and Load each file into it.
// A fresh buffer of a file's size would cost a page fault per 4 KB, and mapping the files costs
// more than reading them on the machines measured; the buffer itself is memory the system may
// back with large pages (a first touch of each 4 KB page costs some microseconds, on a virtual
// machine tens). The bytes stay valid until the next Open or Load.
class TFileBytes
{
public:
    TFileBytes() = default;
    ~TFileBytes();
    TFileBytes(const TFileBytes &) = delete;
    TFileBytes &operator=(const TFileBytes &) = delete;

    // Opens a file and empties the buffer; EInOutError "Nie można otworzyć pliku …" when the
    // file cannot be opened (the same message as ReadWholeFile).
    void Open(const QString &aFileName);
    // The file's size when it was opened.
    qint64 Size() const { return FSize; }
    // Reads on until the buffer holds the first aEnd bytes of the file, or the whole file when
    // it is shorter; EInOutError "Błąd odczytu pliku …" on a read error.
    void ReadUpTo(qint64 aEnd);
    void ReadAll() { ReadUpTo(FSize); }
    void Close();

    // Open, ReadAll and Close.
    const QByteArray &Load(const QString &aFileName);

    // What has been read so far (not a copy: valid until the next Open or Load).
    const QByteArray &Bytes() const { return FView; }
    QByteArrayView View() const { return FView; }
    qint64 Got() const { return FView.size(); }

private:
    void setGot(qint64 aGot);

    int FFd = -1;
    qint64 FSize = 0;
    QString FFileName;
    TLargePageBuffer FBuffer; // the bytes read, a zero after them
    QByteArray FView;         // the bytes read
};

} // namespace pelmar
