// The cash register link fed the register's side of an exchange from the input: handshake
// answers, frames (read byte by byte, checksum checked), refusals with their error packet. Every
// received packet is then taken apart field by field as the import does.
#include "core/common/Errors.h"
#include "devices/cashregister/Q5Device.h"
#include "devices/cashregister/Q5Fields.h"

#include "FuzzUtil.h"

using namespace pelmar;

namespace
{

// The register's bytes as a line hands them out; what the driver writes is dropped.
class TInputLine : public IQ5Line
{
public:
    TInputLine(QByteArray aInput, bool aCloseAtEnd)
        : FInput(std::move(aInput))
        , FCloseAtEnd(aCloseAtEnd)
    {
    }
    TQ5LineKind Kind() const override { return TQ5LineKind::Tcp; }
    bool Open(QString &) override
    {
        FOpen = true;
        return true;
    }
    void Close() override { FOpen = false; }
    bool IsOpen() const override { return FOpen; }
    bool Write(const QByteArray &) override { return FOpen; }
    QByteArray Read(int aMax, int) override
    {
        if (!FOpen)
            return {};
        const QByteArray out = FInput.mid(FAt, aMax);
        FAt += out.size();
        if (out.isEmpty() && FCloseAtEnd)
            FOpen = false;
        return out;
    }
    qint64 BytesWaiting() override { return FInput.size() - FAt; }
    void Purge() override {}

private:
    QByteArray FInput;
    qsizetype FAt = 0;
    bool FOpen = false;
    bool FCloseAtEnd;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    if (aSize < 2)
        return 0;
    const auto type = TQ5PacketType(aData[0] % (int(kptNIPEx) + 1));
    const bool closeAtEnd = aData[1] & 1;
    TQ5Device device;
    device.SetTimeout(1);
    device.SetLine(std::make_unique<TInputLine>(fuzz::bytes(aData + 2, aSize - 2), closeAtEnd));
    int count = 0;
    try {
        if (!device.Open())
            return 0;
        count = device.LoadPackets(type, "1", "9", false, false, false);
    } catch (const EPelmarError &) {
    }
    const TQ5PacketType answer = device.ResultPacketsType();
    for (int i = 0; i < device.GetPacketsCount() && i < 8; ++i)
        for (int f = 0; f <= int(kbfSaleAfterReset); ++f) {
            try {
                device.GetResultPacketField(answer, i, TQ5DBField(f), 0);
                device.GetResultPacketField(answer, i, TQ5DBField(f), 1);
                device.GetResultPacketDate(answer, i, TQ5DBField(f));
            } catch (const EPelmarError &) {
            }
        }
    (void)count;
    return 0;
}
