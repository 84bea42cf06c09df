#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pelmar
{

// A file's bytes in memory, read with plain system reads into one buffer that is kept from file
// to file. Meant for work that reads many files one after the other (searches, reports over an
// archive): keep one per thread (thread_local, or one per worker) and Load each file into it.
// A fresh buffer of a file's size would cost a page fault per 4 KB, and mapping the files costs
// more than reading them on the machines measured. The bytes stay valid until the next Open or
// Load.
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

    // What has been read so far.
    const QByteArray &Bytes() const { return FBuffer; }
    QByteArrayView View() const { return FBuffer; }
    qint64 Got() const { return FBuffer.size(); }

private:
    int FFd = -1;
    qint64 FSize = 0;
    QString FFileName;
    QByteArray FBuffer;
};

} // namespace pelmar
