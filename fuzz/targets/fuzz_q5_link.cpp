// The cash register link fed the register's side of an exchange from the input: handshake
// answers, frames (read byte by byte, checksum checked), refusals with their error packet. Every
// received packet is then taken apart field by field as the import does.
#include "core/common/Errors.h"
#include "devices/cashregister/Q5Device.h"
#include "devices/cashregister/Q5Fields.h"
#include "devices/transport/ByteChannel.h"

#include "FuzzUtil.h"

using namespace pelmar;

namespace
{

// The register's bytes as a line hands them out; what the driver writes is dropped.
class TInputLine : public IByteChannel
{
public:
    TInputLine(QByteArray aInput, bool aCloseAtEnd)
        : FInput(std::move(aInput))
        , FCloseAtEnd(aCloseAtEnd)
    {
    }
    void Open() { FOpen = true; }
    bool IsOpen() const override { return FOpen; }
    void Close() override { FOpen = false; }
    bool Send(const QByteArray &, int) override { return FOpen; }
    bool ReceiveSome(QByteArray &aTo, int aMax, int) override
    {
        if (!FOpen)
            return false;
        const QByteArray out = FInput.mid(FAt, aMax);
        FAt += out.size();
        aTo += out;
        if (out.isEmpty() && FCloseAtEnd)
            FOpen = false;
        return true;
    }
    void Purge() override {}
    TRQTCommErrorType ErrorType() const override { return cetNone; }
    int ErrorCode() const override { return 0; }
    QString ErrorText() const override { return {}; }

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
    auto line = std::make_unique<TInputLine>(fuzz::bytes(aData + 2, aSize - 2), closeAtEnd);
    TInputLine *input = line.get();
    device.SetChannel(std::move(line), dtTcpConnection, [input](QString &) {
        input->Open();
        return true;
    });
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
