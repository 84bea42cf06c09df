/*
 * Tells a printer model's traits from its version text by substring tests on the upper-cased text.
 * TrailingVersionNumber supplies the firmware number for the RT4000/TESK test. Later tests
 * override earlier ones: LineLen takes the last matching name, and VersionEx goes from the invoice
 * default up to 2, then 3.
 */
#include "core/archive/PrinterModel.h"

#include "core/common/Errors.h"
#include "core/common/TextValues.h"

#include <initializer_list>

namespace pelmar
{

namespace
{

bool ContainsAny(const QByteArray &aText, std::initializer_list<const char *> aNames)
{
    for (const char *n : aNames)
        if (aText.contains(n))
            return true;
    return false;
}

} // namespace

TAmount TrailingVersionNumber(const QByteArray &aVersionText)
{
    const QByteArray t = aVersionText.trimmed();
    qsizetype i = t.size();
    bool separator = false;
    // Scans back over digits and at most one separator. A separator at the very end is not taken
    // (i equals the size), so "A 2." gives 0; for "TESK E/2.01" the scan stops at '/', leaving
    // "2.01".
    while (i > 0) {
        const char c = t[i - 1];
        if (c >= '0' && c <= '9') {
            --i;
        } else if ((c == '.' || c == ',') && !separator && i < t.size()) {
            separator = true;
            --i;
        } else {
            break;
        }
    }
    QByteArray number = t.mid(i);
    // A separator with no digit before it, as in "X.5", is dropped, leaving "5".
    if (number.startsWith('.') || number.startsWith(','))
        number.remove(0, 1);
    if (number.isEmpty())
        return 0;
    // A text ParseAmount rejects counts as no number.
    try {
        return ParseAmount(number);
    } catch (const EConvertError &) {
        return 0;
    }
}

TPrinterModel PrinterModelFromVersion(const QByteArray &aVersionText)
{
    const QByteArray v = aVersionText.toUpper();
    TPrinterModel m;
    m.LineLen = 44;
    if (v.contains("KARMO"))
        m.LineLen = 44;
    if (v.contains("KESTRA"))
        m.LineLen = 48;
    if (v.contains("TESK"))
        m.LineLen = 48;
    if (v.contains("LUMAR"))
        m.LineLen = 42;
    if (v.contains("PRIMO"))
        m.LineLen = 48;
    m.Invoices = ContainsAny(v, {"KARMO E", "KESTRA", "KARMO A E/2.00", "TESK", "KARMO A E", "QX E"});
    // The trailing number is scaled by AmountScale, so this asks for version 2 or later.
    m.NewFirmware = ContainsAny(v, {"RT4000", "TESK"}) && TrailingVersionNumber(v) >= 2 * AmountScale;
    const bool tesk2 = ContainsAny(v, {"TESK E/2.01", "TESK E/2.02", "TESK E/2.03", "TESK E/2.04"});
    m.NewTaxCalc =
        ContainsAny(v, {"KARMO E/4.00", "DYNA E/2.00", "FENK E", "KARMO A E/2.00", "PRIMO E PLUS/3.01",
                        "KARMO E/4.01", "KARMO E/4.02", "KARMO E/4.03", "KARMO A E/2.01", "QX E"}) ||
        tesk2 || m.NewFirmware;
    m.ReadFMInfo =
        ContainsAny(v, {"KARMO E/4.03", "FENK E/1.01", "DYNA PLUS E/2.01", "KARMO A E/2.01", "QX E"}) ||
        tesk2 || m.NewFirmware;
    m.Pharmacy = v.contains("KARMO A E");
    // The lists below only raise the variant, so variant 3 wins whenever both lists match.
    m.VersionEx = m.Invoices ? 2 : 1;
    if (ContainsAny(v, {"LUMAR", "DYNA E/2.00", "FENK E", "KARMO A E/2.00"}))
        m.VersionEx = 2;
    if (ContainsAny(v, {"PRIMO E PLUS/3.01", "KARMO E/4.02", "KARMO E/4.03", "FENK E/1.01",
                        "DYNA PLUS E/2.01", "KARMO A E/2.01", "QX E"}) ||
        tesk2 || m.NewFirmware)
        m.VersionEx = 3;
    m.SkipEmptyInvoices = v.contains("QX E");
    return m;
}

} // namespace pelmar
