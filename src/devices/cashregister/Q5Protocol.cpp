// Unit Q5Devices: frames, checksum, start packets and error texts of the cash register link.
#include "devices/cashregister/Q5Protocol.h"

#include "core/common/TextCodecs.h"

#include <QHash>

namespace pelmar
{

// Each byte is shifted left by its index modulo 9 (0 to 8) and XORed into 16 bits. The largest
// term, 255 << 8, still fits. The sum becomes four uppercase hex digits, zero padded. For example,
// "AB" gives 0x41 ^ (0x42 << 1) = 0x41 ^ 0x84 = 0xC5, so "00C5". aGenerateError adds one, wrapping
// 0xFFFF to 0, so the result never matches the true sum.
QByteArray CalcCRC(const QByteArray &aText, bool aGenerateError)
{
    quint16 crc = 0;
    for (qsizetype i = 0; i < aText.size(); ++i)
        crc ^= quint16(quint16(quint8(aText[i])) << (i % 9));
    if (aGenerateError)
        crc = quint16(crc + 1);
    return QByteArray::number(crc, 16).toUpper().rightJustified(4, '0');
}

// The checksum covers the body and ETX but not STX, which is prefixed last. FrameChecksumOk relies
// on this layout: STX, body, ETX, four hex digits.
QByteArray BuildFrame(const QByteArray &aBody, bool aGenerateError)
{
    QByteArray frame = aBody + q5::ETX;
    frame += CalcCRC(frame, aGenerateError);
    return q5::STX + frame;
}

// The fifth byte from the end must be ETX or ETB, that is, a terminator followed by four checksum
// characters. Six bytes is the minimum: a leading byte, the terminator and the checksum. The
// leading byte is not checked to be STX.
bool FrameComplete(const QByteArray &aFrame)
{
    if (aFrame.size() < 6)
        return false;
    const char t = aFrame[aFrame.size() - 5];
    return t == q5::ETX || t == q5::ETB;
}

// Recomputes the sum over everything after the first byte up to and including the terminator, so
// ETB frames are checked too. The received digits are uppercased first, so lowercase hex also
// matches.
bool FrameChecksumOk(const QByteArray &aFrame)
{
    if (aFrame.size() < 6)
        return false;
    const QByteArray received = aFrame.right(4).toUpper();
    return CalcCRC(aFrame.mid(1, aFrame.size() - 5)) == received;
}

// NAK_NORMAL checks the checksum, and NAK_ALWAYS rejects every frame. NAK_ADVANCE ignores the
// frame and cycles through MaxNakCount rejections and then MaxAckCount acceptances. The call that
// resets the counters counts as the first rejection of the next cycle. With MaxNakCount 2 and
// MaxAckCount 1 the answers run false, false, true, false, false, true. With MaxNakCount zero or
// less, every call returns true.
bool TQ5CrcCheck::Check(const QByteArray &aFrame)
{
    switch (Mode) {
    case NAK_NORMAL:
        return FrameChecksumOk(aFrame);
    case NAK_ALWAYS:
        return false;
    case NAK_ADVANCE:
        if (FNakCount < MaxNakCount) {
            ++FNakCount;
            return false;
        }
        if (FAckCount < MaxAckCount) {
            ++FAckCount;
            return true;
        }
        FNakCount = 0;
        FAckCount = 0;
        if (MaxNakCount <= 0)
            return true;
        FNakCount = 1;
        return false;
    }
    // Reached only for a Mode outside the three handled values.
    return false;
}

// The body is 'S', the task, an optional "#NN", the transfer type in unpadded decimal, and two
// 18-character number fields. "#NN" is added only when aSubType is 0 or more, taken modulo 100, so
// 123 gives "#23". For example, task 'W', subtype 5, type 1, begin "12" and end "" give "SW#051",
// then 16 spaces and "12", then 18 spaces.
QByteArray StartPacketBody(char aTask, int aTransType, const QByteArray &aBegNo, const QByteArray &aEndNo,
                           int aSubType)
{
    QByteArray body("S");
    body += aTask;
    if (aSubType >= 0)
        body += '#' + QByteArray::number(aSubType % 100).rightJustified(2, '0');
    body += QByteArray::number(aTransType);
    // "%18.18s": cut to 18 characters first, then right-aligned.
    body += aBegNo.left(18).rightJustified(18, ' ');
    body += aEndNo.left(18).rightJustified(18, ' ');
    return body;
}

namespace
{

// The function-local static is built once on first use; C++ makes that initialisation thread-safe.
// Keys are two-character uppercase hex codes as text, and both lookups uppercase their argument,
// so "0a" finds "0A".
const QHash<QByteArray, QString> &errorTable()
{
    static const QHash<QByteArray, QString> table{
        {"01", QStringLiteral("Błędny typ zadania")},
        {"02", QStringLiteral("Błędny typ transmisji")},
        {"03", QStringLiteral("Błędne numery początkowy lub końcowy")},
        {"04", QStringLiteral("Napotkano znak nie reprezentujący cyfry w wartości ceny, kodu bądź opcji")},
        {"05", QStringLiteral("Napotkano niedozwolony znak w nazwie lub tekście")},
        {"06", QStringLiteral("Urządzenie już w trybie fiskalnym")},
        {"07", QStringLiteral("Błędne określenie numeru, wartości liczby lub zły kod zadania")},
        {"08", QStringLiteral("Pozycja do usunięcia lub zmiany nie istnieje, błąd kodu lub numeru")},
        {"09", QStringLiteral("Błędna stawka PTU")},
        {"0A", QStringLiteral("Błędny znak reprezentujący precyzję lub którąś z flag")},
        {"0B", QStringLiteral("Błędny indeks w tablicy (HALO lub Opakowań)")},
        {"0C", QStringLiteral("Data lub czas formalnie niepoprawny")},
        {"0D", QStringLiteral(
                   "Niewłaściwy tryb pracy - zmień tryb. W kasach RT3000 oraz Kurlet należy wyjść z menu.")},
        {"0E", QStringLiteral("Błąd wewnętrzny.")},
        {"0F", QStringLiteral("Niezerowe totalizery sprzedaży lub totalizery fiskalne")},
        {"10", QStringLiteral("Przekroczony limit programowania")},
        {"11",
         QStringLiteral("Próba zmiany nazwy, stawki PTU, flagi, tandemu lub precyzji w otwartym paragonie")},
        {"13", QStringLiteral("Błędny typ zadania")},
        {"14", QStringLiteral("Nie zaprogramowany numer unikatowy")},
        {"15", QStringLiteral("Zbyt duża liczba (max 21474836,39)")},
        {"16", QStringLiteral("Błąd zapisu do pamięci fiskalnej")},
        {"17", QStringLiteral("Brak papieru")},
        {"18", QStringLiteral("Baza towarów pełna")},
        {"19", QStringLiteral("Błąd ustawień flagi opakowania")},
        {"1A", QStringLiteral("Błąd wagi lub błędna konfiguracja wagi")},
        {"1B", QStringLiteral("Błąd terminala płatniczego")},
        {"1C", QStringLiteral("Błąd modemu lub nieprawidłowa konfiguracja modemu")},
        {"1D", QStringLiteral("Baza jednostek sprzedaży jest pełna")},
        {"1E", QStringLiteral("Błędny indeks jednostki miar lub nie zaprogramowana jednostka miar")},
        {"20", QStringLiteral("Towar w polu opakowanie nie istnieje")},
        {"21", QStringLiteral("Błąd struktury bazy PLU - należy wyzerować bazę")},
        {"22", QStringLiteral("Błąd sprzętowy pamięci FLASH")},
        {"23", QStringLiteral("Zbyt wiele połączeń między towarami (opakowań)")},
        {"24", QStringLiteral("Brak papieru lub błąd mechanizmu drukującego")},
        {"25", QStringLiteral("Błąd zegara systemowego")},
        {"26", QStringLiteral("Błąd pamięci RAM modułu fiskalnego")},
        {"27", QStringLiteral("Zbyt wiele opakowań")},
        {"28", QStringLiteral("Identyczne stawki już zaprogramowane")},
        {"29", QStringLiteral("Niezdefiniowana rola kasjera")},
        {"2A", QStringLiteral("Numer wydruku poza zakresem")},
        {"2B", QStringLiteral("Bufor paragonów on-line jest pusty")},
        {"2C", QStringLiteral("koniec bufora on-line")},
        {"2D", QStringLiteral("Wymagane logowanie")},
        {"2E", QStringLiteral("Błędne logowanie")},
        {"2F", QStringLiteral("Przepełnienie bufora list")},
        {"30", QStringLiteral("Zbyt wiele kodów dowiązanych")},
        {"31", QStringLiteral("Nie zaprogramowana lista towarów")},
        {"32", QStringLiteral("Błędny kod dowiązany")},
        {"33", QStringLiteral("Złe ustawienie mapy portów komunikacyjnych")},
        {"52", QStringLiteral("Otwarty paragon")},
        {"59", QStringLiteral("Błędna suma kontrolna ramu")},
        {"5F", QStringLiteral("Brak numeru unikatowego")},
        {"6F", QStringLiteral("Rozkaz zakazany w tym trybie")},
        {"83", QStringLiteral("Operacja zabroniona")},
        {"89", QStringLiteral("Błędna definicja karty rabatowej")},
        {"96", QStringLiteral("Trwa raport zmian towarów")},
        {"97", QStringLiteral("Brak prawa do komunikacji")},
        {"9B", QStringLiteral("Wymagane jest wydrukowanie zmian w bazie.")},
        {"9C", QStringLiteral("Trwa komunikacja z PC")},
        {"9D", QStringLiteral("Maksymalna sprzedaż przekroczona")},
        {"9E", QStringLiteral("Błąd sumy kontrolnej Pamięci niefiskalnej")},
        {"9F", QStringLiteral("Błąd sumy kontrolnej sprzedaży godzinnej")},
        {"A0", QStringLiteral("Błąd sumy kontrolnej bazy paragonów")},
        {"A1", QStringLiteral("Błąd sumy kontrolnej list towarów")},
        {"A2", QStringLiteral("Błąd sumy kontrolnej kodów dowiązanych")},
        {"A3", QStringLiteral("Błąd sumy kontrolnej pamięci za wyjątkiem bazy towarów")},
        {"A4", QStringLiteral("Reszta tylko w gotówce")},
        {"A5", QStringLiteral("Paragon nie ma pozycji")},
        {"A6", QStringLiteral("Błędne menu podręczne")},
        {"A7", QStringLiteral("Zmiana precyzji zabroniona")},
        {"A8", QStringLiteral("Operacja tworzenia kopii zapasowej zakończyła się niepowodzeniem")},
        {"A9", QStringLiteral("Błędna suma kontrolna kopii zapasowej bazy paragonów")},
        {"AA", QStringLiteral("Kopia zapasowa uszkodzona")},
        {"AB", QStringLiteral("Odtwarzanie kopii zapasowej bazy paragonów zakończyło się niepowodzeniem")},
        {"AC", QStringLiteral("Kopia zapasowa bazy paragonów uszkodzona")},
        {"AD", QStringLiteral("Kopia zapasowa bazy towarów uszkodzona")},
        {"AE", QStringLiteral("Kopia zapasowa kodów dowiązanych uszkodzona")},
        {"B1", QStringLiteral("Kod towaru wymagany")},
        {"B7", QStringLiteral("Niezaprogramowa-\\nny zegar")},
        {"B8", QStringLiteral("Błąd transmisji")},
        {"B9", QStringLiteral("Błędna ilość parametrów")},
        {"BA", QStringLiteral("Błąd parametru")},
        {"BB", QStringLiteral("Błąd zegara")},
        {"BC", QStringLiteral("Błąd modułu fiskalnego")},
        {"BD", QStringLiteral("Błąd daty")},
        {"BE", QStringLiteral("Sprzedaż musi\\nbyć zerowa")},
        {"BF", QStringLiteral("Błąd operacji I/O")},
        {"C0", QStringLiteral("Niedozwolona zmiana czasu")},
        {"C1", QStringLiteral("Zła ilość stawek PTU")},
        {"C2", QStringLiteral("Błąd nagłówka")},
        {"C3", QStringLiteral("Refiskalizacja niedozwolona")},
        {"C4", QStringLiteral("Zmiana nagłówka\\nniedozwolona")},
        {"C5", QStringLiteral("Błąd tekstu paragonu")},
        {"C6", QStringLiteral("Błąd nazwy towaru")},
        {"C7", QStringLiteral("Błąd ilości\\ntowaru")},
        {"C8", QStringLiteral("Błąd stawki PTU towaru")},
        {"C9", QStringLiteral("Błąd ceny towaru")},
        {"CA", QStringLiteral("Błąd wartości towaru")},
        {"CB", QStringLiteral("Wyłączony tryb transakcji")},
        {"CC", QStringLiteral("Błąd operacji STORNO")},
        {"F1", QStringLiteral("Istnieją niezamknięte zmiany kasjerów!")},
        {"F2", QStringLiteral("MenadSer FTP aktywny")},
        {"F3", QStringLiteral("Programowanie dozwolone tylko z FTP")},
        {"F4", QStringLiteral("Błąd komunikacji z serwerem FTP")},
        {"F5", QStringLiteral("Błąd logowania do serwera FTP")},
        {"F6", QStringLiteral("Nieprawidłowy serwer FTP")},
        {"F7", QStringLiteral("Konfiguracja FTP nieprawidłowa")},
        {"F8", QStringLiteral("Brak dostępu do pliku z FTP")},
        {"F9", QStringLiteral("Modem juS połączony!")},
        {"FA", QStringLiteral("Przekroczony poziom bufora online")},
        {"FB", QStringLiteral("Kolejka nadawcza PP1 przepełniona")},
        {"FD", QStringLiteral("Kolejka nadawcza PP2 przepełniona")},
        {"FE", QStringLiteral("Kolejka nadawcza PP3m przepełniona")},
        {"FF", QStringLiteral("Operacja anulowana przez kasę")},
    };
    return table;
}

} // namespace

// An unknown code gives an empty QString.
QString ErrorCodeText(const QByteArray &aCode)
{
    return errorTable().value(aCode.toUpper());
}

// A single constFind serves both the existence test and the text. An unknown code gets the fixed
// "Nieznany błąd" text. A known one gets the uppercased code, a line break, then its description.
QString ErrorPacketMessage(const QByteArray &aCode)
{
    const QByteArray code = aCode.toUpper();
    const auto it = errorTable().constFind(code);
    if (it == errorTable().constEnd())
        return QStringLiteral("Nieznany błąd");
    return QStringLiteral("Kasa odesłała kod błędu %1\n%2").arg(QString::fromLatin1(code), *it);
}

// Labels a frame for display by its third byte. Lowercase report letters share the labels of their
// uppercase forms, and an unknown byte or a frame under three bytes gives an empty string. Name
// fields pass from code page 852 through 1250 to Unicode. mid clips ranges past the end, so a
// short frame yields shorter names instead of failing.
QString GetPacketInfo(const QByteArray &aFrame)
{
    // Positions are 1-based on the frame text.
    auto chars = [&](int aFrom, int aTo) { return aFrame.mid(aFrom - 1, aTo - aFrom + 1); };
    auto text = [](const QByteArray &a) { return cp1250ToUnicode(cp852ToWin1250(a)); };
    // Tested before the size check and the switch, because this form also has 'D' as its third
    // byte and would otherwise get the plain cashier layout. Here the name is taken from positions
    // 8 to 9 only.
    if (chars(3, 6) == "D#00")
        return QStringLiteral("Kasjer - %1").arg(text(chars(8, 9)));
    if (aFrame.size() < 3)
        return {};
    switch (aFrame[2]) {
    case '0':
    case 'K':
        return QStringLiteral("Stawki PTU");
    case '1':
    case 'M':
        return QStringLiteral("Numer unikatowy");
    case 'A':
        return QStringLiteral("Opcje konfiguracyjne");
    case 'B':
        return QStringLiteral("Nagłówek");
    case 'C':
        return QStringLiteral("Stopka");
    case 'D':
        // Positions 4 and 5 to 22 are joined with a space. For example, a frame with '3' at
        // position 4 shows "Kasjer - 3 " followed by the 18 name characters.
        return QStringLiteral("Kasjer - %1").arg(text(chars(4, 4) + ' ' + chars(5, 22)));
    case 'E':
        return QStringLiteral("Tablica HALO");
    case 'G':
        return QStringLiteral("Rabaty i narzuty");
    case 'H':
        // Positions 5 to 6 and 7 to 24 are joined with a space, with the same code page
        // conversion.
        return QStringLiteral("Dział - %1").arg(text(chars(5, 6) + ' ' + chars(7, 24)));
    case 'I':
        // Positions 5 to 22 and 23 to 40 are joined with a space. A frame ending before position
        // 40 shows a shorter second part.
        return QStringLiteral("PLU - %1").arg(text(chars(5, 22) + ' ' + chars(23, 40)));
    case 'J':
        return QStringLiteral("Klawisz kodu - %1").arg(text(chars(4, 5) + ' ' + chars(6, 23)));
    case 'L':
        return QStringLiteral("Data i czas");
    case 'N':
        return QStringLiteral("Numer NIP");
    case 'P':
        return QStringLiteral("Numer kasy");
    case 'R':
        return QStringLiteral("Raport kasy");
    case 'S':
        return QStringLiteral("Raport sprzedaży kasjerów");
    case 'T':
        return QStringLiteral("Raport sprzedaży w działach");
    case 'U':
        return QStringLiteral("Raport sprzedaży PLU");
    case 'W':
    case 'w':
        return QStringLiteral("Raport dobowy");
    case 'X':
    case 'x':
        return QStringLiteral("Ostatni raport dobowy");
    case 'Y':
    case 'y':
        return QStringLiteral("Raport okresowy wg dat");
    case 'Z':
    case 'z':
        return QStringLiteral("Raport okresowy wg numerów");
    case 'a':
    case 'b':
        return QStringLiteral("Podsumowanie raportu okresowego");
    case 'c':
        return QStringLiteral("Wyniki testów");
    case 'd':
        return QStringLiteral("Sprzedaż opakowań");
    case 'e':
        return QStringLiteral("Wersja oprogramowania");
    case 'f':
        return QStringLiteral("Rozszerzony raport kasy");
    case 'g':
        return QStringLiteral("Rozszerzony raport sprzedaży kasjerów");
    case 'h':
        return QStringLiteral("Kody dowiązane");
    case 'j':
        return QStringLiteral("Definicja karty rabatowej");
    case 'k':
        return QStringLiteral("Dane paragonów");
    case 'l':
        return QStringLiteral("Godzinowy raport sprzedaży");
    case 'n':
        return QStringLiteral("Sprzedaż kasjerów (Foxen System)");
    case 'o':
        return QStringLiteral("Raport danych kasy (Foxen System)");
    case 'p':
        return QStringLiteral("Status kasy");
    case 's':
        return QStringLiteral("Konfiguracja (Foxen System)");
    default:
        return {};
    }
}

} // namespace pelmar
