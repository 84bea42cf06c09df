// Runs a fuzz target over files instead of generated inputs: every file named on the command
// line, and every file below every folder named there (a missing folder is skipped: not every
// target has seeds of its own). Exits 1 when no input was run at all.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize);

int main(int argc, char **argv)
{
    int runs = 0;
    const auto runOne = [&](const QString &aPath) {
        QFile f(aPath);
        if (!f.open(QIODevice::ReadOnly))
            return;
        const QByteArray data = f.readAll();
        LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char *>(data.constData()),
                               static_cast<size_t>(data.size()));
        ++runs;
    };
    LLVMFuzzerTestOneInput(reinterpret_cast<const unsigned char *>(""), 0);
    for (int i = 1; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        const QFileInfo info(arg);
        if (info.isFile()) {
            runOne(arg);
            continue;
        }
        QDirIterator it(arg, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            runOne(it.next());
    }
    std::printf("%d inputs replayed\n", runs);
    return runs > 0 ? 0 : 1;
}
