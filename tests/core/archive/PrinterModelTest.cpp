// Printer models told from the version text: line length, invoices, pharmacy, reading variant.
#include "core/archive/PrinterModel.h"

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// One row per version text: the line length and feature flags that PrinterModelFromVersion must
// return for it. VersionEx is an integer level, and the table uses only 1, 2 and 3.
struct TModelCase {
    const char *Version;
    int LineLen;
    bool Invoices;
    bool NewTaxCalc;
    bool ReadFMInfo;
    bool Pharmacy;
    int VersionEx;
    // The table sets this flag only for the QX E row.
    bool SkipEmptyInvoices;
};

TEST(PrinterModel, TableOfModels)
{
    const TModelCase cases[] = {
        // version                       len  inv    tax    info   phm    vEx skip
        {"Thermal XL 1.00", 44, false, false, false, false, 1, false},
        {"KARMO 3.00", 44, false, false, false, false, 1, false},
        {"KARMO E/4.00", 44, true, true, false, false, 2, false},
        {"KARMO E/4.02", 44, true, true, false, false, 3, false},
        {"KARMO E/4.03", 44, true, true, true, false, 3, false},
        {"KARMO A E/2.00", 44, true, true, false, true, 2, false},
        {"KARMO A E/2.01", 44, true, true, true, true, 3, false},
        {"KESTRA 1.00", 48, true, false, false, false, 2, false},
        {"LUMAR 2.10", 42, false, false, false, false, 2, false},
        {"PRIMO E PLUS/3.01", 48, false, true, false, false, 3, false},
        {"PRIMO 1.00", 48, false, false, false, false, 1, false},
        {"DYNA E/2.00", 44, false, true, false, false, 2, false},
        {"DYNA PLUS E/2.01", 44, false, false, true, false, 3, false},
        {"FENK E/1.00", 44, false, true, false, false, 2, false},
        {"FENK E/1.01", 44, false, true, true, false, 3, false},
        {"QX E 1.05", 44, true, true, true, false, 3, true},
        {"TESK E/2.02", 48, true, true, true, false, 3, false},
        // TESK with a firmware number of at least 2.00 is new firmware, whatever its letters.
        {"TESK 1.90", 48, true, false, false, false, 2, false},
        {"TESK 2,10", 48, true, true, true, false, 3, false},
        {"RT4000 2.00", 44, false, true, true, false, 3, false},
        {"RT4000 1.99", 44, false, false, false, false, 1, false},
        // Matched on the upper-cased text.
        {"karmo e/4.03", 44, true, true, true, false, 3, false},
    };
    // Each field is checked on its own, with the version text streamed into the message, so a
    // failure names both the row and the field.
    for (const TModelCase &c : cases) {
        const TPrinterModel m = PrinterModelFromVersion(c.Version);
        EXPECT_EQ(m.LineLen, c.LineLen) << c.Version;
        EXPECT_EQ(m.Invoices, c.Invoices) << c.Version;
        EXPECT_EQ(m.NewTaxCalc, c.NewTaxCalc) << c.Version;
        EXPECT_EQ(m.ReadFMInfo, c.ReadFMInfo) << c.Version;
        EXPECT_EQ(m.Pharmacy, c.Pharmacy) << c.Version;
        EXPECT_EQ(m.VersionEx, c.VersionEx) << c.Version;
        EXPECT_EQ(m.SkipEmptyInvoices, c.SkipEmptyInvoices) << c.Version;
    }
}

// The version is scaled by 10000, with a dot or a comma as the separator. For example, "2.01"
// gives 2*10000 + 100 = 20100 and "2,5" gives 25000.
TEST(PrinterModel, TrailingVersionNumber)
{
    EXPECT_EQ(TrailingVersionNumber("TESK E/2.01"), 20100);
    EXPECT_EQ(TrailingVersionNumber("RT4000 2,5"), 25000);
    // A trailing space is ignored, so "12 " gives 12*10000 = 120000.
    EXPECT_EQ(TrailingVersionNumber("RT4000 12 "), 120000);
    // Only the last two numeric groups count. "1.2.3" is read as 2.3, which gives 20000 + 3000.
    EXPECT_EQ(TrailingVersionNumber("TESK E/1.2.3"), 2 * 10000 + 3000); // at most one separator
    // Text without a trailing number, and empty text, both give 0.
    EXPECT_EQ(TrailingVersionNumber("TESK"), 0);
    EXPECT_EQ(TrailingVersionNumber(""), 0);
}

} // namespace
