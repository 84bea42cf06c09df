#include "Cli.h"
#include "CliDeviceCommands.h"

#include "disc/ArchiveDisc.h"
#include "disc/DiscBurnerException.h"
#include "disc/DiscMaster.h"

#include <QFileInfo>

namespace pelmar::cli
{

namespace
{

int runBurn(const QStringList &aArgs)
{
    TArgs args(aArgs, {{QStringLiteral("all"), TArgs::Flag},
                       {QStringLiteral("iso"), TArgs::Value},
                       {QStringLiteral("drive"), TArgs::Value},
                       {QStringLiteral("simulate"), TArgs::Flag}});
    args.requirePositional(0, 1);
    const bool all = args.has(QStringLiteral("all"));
    if (all == (args.positional().size() == 1))
        throw EUsage(QStringLiteral("Podaj numer unikatowy urządzenia albo --all"));
    const bool iso = args.has(QStringLiteral("iso"));
    if (iso == args.has(QStringLiteral("drive")))
        throw EUsage(QStringLiteral("Podaj --iso PLIK albo --drive NAPĘD"));
    const bool simulate = args.has(QStringLiteral("simulate"));

    TDiscMaster master;
    int lastPercent = -1;
    master.OnBlockProgress = [&](int aCompleted, int aTotal) {
        const int percent = aTotal > 0 ? int(qint64(aCompleted) * 100 / aTotal) : 0;
        if (percent / 10 != lastPercent / 10) {
            err() << QStringLiteral("Nagrywanie... %1%").arg(percent) << Qt::endl;
            lastPercent = percent;
        }
    };
    StageArchiveContent(master, ArchiveECopyFolder(), all ? AllDevicesEntry() : args.positional(0));
    if (iso) {
        master.RecordImageFile(args.value(QStringLiteral("iso")), simulate);
    } else {
        std::unique_ptr<TDiscRecorder> recorder = TDiscRecorder::Open(args.value(QStringLiteral("drive")));
        if (recorder->MediaFlags() & mfNoMedia)
            EDiscBurnerException::Check(discerr::NoMedia);
        master.SetActiveRecorder(recorder.get());
        master.RecordDisc(simulate, true);
    }
    out() << "Koniec: " << master.StagedFiles().size() << " plików, " << master.JolietUsedDataBlocks()
          << " bloków\n";
    return 0;
}

TRegistrar r(DeviceCommand(QStringLiteral("burn"), runBurn));

} // namespace

} // namespace pelmar::cli
