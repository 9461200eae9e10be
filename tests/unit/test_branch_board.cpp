// The night's board as "Alle Filialen", its CSV and --status tell it: from overviews made
// here, without a database.

#include "app/BranchBoard.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using app::BoardRow;
using data::TBranchOverview;

namespace {

// Builds a server clock reading in UTC on a given day of one fixed month, so the tests fix their
// times without depending on the machine's time zone.
QDateTime ServerTime(int day, int hour, int minute)
{
    // Qt::UTC keeps the value the same in every time zone; ServerTime(2, 6, 30) appears in the
    // rows as day 02 at 06:30.
    return QDateTime(QDate(2027, 1, day), QTime(hour, minute), Qt::UTC);
}

// Nord, read whole at 1 January 2027 00:10 by its own clock: slots 0 and 1, one plan due
// already, one to come, a change set taken back in part, one till, compression granted.
TBranchOverview Nord()
{
    TBranchOverview o;
    o.name = QStringLiteral("Nord");
    o.reachable = true;
    o.version = 8;
    o.versionText = QStringLiteral("8.60.10.68");
    // Rate slots set with true and a value: slot 0 holds 0 and slot 1 holds 7, which the row shows
    // as "7,00 %". Slot 2 and the later slots stay unset and show "–".
    o.rates[0] = {true, 0};
    o.rates[1] = {true, 7};
    // serverNow lies ten minutes after the first plan's time, which makes that plan due; the
    // second plan lies a day later and is not due.
    o.serverNow = ServerTime(1, 0, 10);
    // A plan with its time, page kind, count (2 gives "2 Sätze"), two flags left false, and a
    // failure text that shows only in the row's details, not in its cell.
    o.plans.push_back({ServerTime(1, 0, 0), data::TPageKind::General, 2, false, false,
                       QStringLiteral("Datenbank nicht erreichbar")});
    o.plans.push_back({ServerTime(2, 6, 30), data::TPageKind::Articles, 1, false, false, {}});
    records::TSetSummary set;
    // Made in local time and stored as UTC; the expected cell reads 23:00, the local wall time.
    set.time = QDateTime(QDate(2026, 12, 31), QTime(23, 0)).toUTC();
    set.kind = data::TPageKind::Articles;
    // 12 articles, 3 taken back and 9 still open: the take-back covers only part of the set, which
    // the row words as "teilweise zurückgenommen".
    set.articles = 12;
    set.takenBack = 3;
    set.open = 9;
    o.lastChange = set;
    // known = true marks the list of other connections as read; with one entry in it, the tills
    // cell reads "1".
    o.tills.known = true;
    data::TOtherConnection till;
    till.host = QStringLiteral("Kasse3");
    // The ";" in the process name is what the CSV test relies on to see a quoted details field.
    till.process = QStringLiteral("kasse;1.exe");
    o.tills.others.push_back(till);
    o.compression = data::TWireCompression::On;
    return o;
}

// An overview with reachable left unset, a reason and details. Its row shows only the reason and
// leaves every later cell empty.
TBranchOverview Unreached(const QString& name)
{
    TBranchOverview o;
    o.name = name;
    o.why = QStringLiteral("keine Verbindung zur Datenbank");
    // details holds the low-level error text. It shows in the details of the reachable cell and in
    // the text report, not in the cell itself.
    o.details = QStringLiteral("127.0.0.1/1:/ost.fdb: connection refused");
    return o;
}

} // namespace

TEST(BranchBoard, ClockIsNamedOnlyBeyondTwoMinutesInTheLargestFittingUnit)
{
    // Seconds the server clock runs ahead, negative when it runs behind, with the expected text.
    // 120 seconds either way gives an empty text; 121 already names 2 minutes. Extra seconds or an
    // extra hour do not change the count: -449 s still reads 7 minutes, and 1077 days plus an hour
    // reads "1.077 Tage", with a dot grouping the thousands. Whole hours and whole days use the
    // larger unit.
    const std::pair<qint64, const char*> cases[] = {
        {0, ""},
        {120, ""},
        {-120, ""},
        {121, "Uhr des Servers geht 2 Minuten vor"},
        {-7 * 60, "Uhr des Servers geht 7 Minuten nach"},
        {-7 * 60 - 29, "Uhr des Servers geht 7 Minuten nach"},
        {3 * 3600, "Uhr des Servers geht 3 Stunden vor"},
        {-(1077LL * 86400 + 3600), "Uhr des Servers geht 1.077 Tage nach"},
        {86400 * 2, "Uhr des Servers geht 2 Tage vor"},
    };
    // The offset goes into the failure message, so a failing case names itself.
    for (const auto& [secs, text] : cases)
        EXPECT_EQ(app::ClockText(secs), QString::fromUtf8(text)) << secs;
}

TEST(BranchBoard, RowTellsEachThingOfABranchInWholeWords)
{
    TBranchOverview nord = Nord();
    // Seven minutes behind, past the two-minute limit. Without this line Nord's clock cell reads
    // "stimmt", as the next test shows.
    nord.clockAheadSecs = -7 * 60;
    const app::TBoardRow row = BoardRow(nord);
    // The number of cells must equal the number of columns, or the index checks below would read
    // past the end; ASSERT stops the test here when it does not.
    ASSERT_EQ(row.cells.size(), app::BoardColumns().size());
    EXPECT_EQ(row.cells[app::ColReachable], QStringLiteral("ja"));
    EXPECT_EQ(row.cells[app::ColVersion], QStringLiteral("8.60.10.68"));
    // ColRate0 + n indexes slot n. Percents use a decimal comma and two places.
    EXPECT_EQ(row.cells[app::ColRate0 + 1], QStringLiteral("7,00 %"));
    EXPECT_EQ(row.cells[app::ColRate0 + 2], QStringLiteral("–"));
    // The plans are joined by "; " in their order. Only the plan whose time lies before serverNow
    // is called due, and its failure text moves to the details.
    EXPECT_EQ(row.cells[app::ColPlans],
              QStringLiteral("01.01.2027 00:00 Allgemein, 2 Sätze, fällig, nicht ausgeführt; "
                             "02.01.2027 06:30 Artikel, 1 Artikel"));
    EXPECT_EQ(row.details[app::ColPlans], QStringLiteral("01.01.2027 00:00: Datenbank nicht erreichbar"));
    EXPECT_EQ(row.cells[app::ColLastChange],
              QStringLiteral("31.12.2026 23:00, Artikel (12 Artikel), teilweise zurückgenommen"));
    EXPECT_EQ(row.cells[app::ColTills], QStringLiteral("1"));
    EXPECT_TRUE(row.details[app::ColTills].contains(QStringLiteral("Kasse3")));
    EXPECT_EQ(row.cells[app::ColClock], QStringLiteral("Uhr des Servers geht 7 Minuten nach"));
    EXPECT_EQ(row.cells[app::ColCompression], QStringLiteral("ja"));

    // A branch not reached shows why and nothing it could not read.
    const app::TBoardRow ost = BoardRow(Unreached(QStringLiteral("Ost")));
    EXPECT_EQ(ost.cells[app::ColReachable], QStringLiteral("nicht erreichbar: keine Verbindung zur Datenbank"));
    EXPECT_TRUE(ost.details[app::ColReachable].contains(QStringLiteral("connection refused")));
    // Every column from ColVersion to the last must be empty for the unreached branch; the column
    // index goes into the failure message.
    for (int c = app::ColVersion; c < app::BoardColumnCount; ++c)
        EXPECT_TRUE(ost.cells[c].isEmpty()) << c;
}

TEST(BranchBoard, SmallWordsOfEachCell)
{
    TBranchOverview o = Nord();
    // A plan with count 0 and both flags true: the row leaves out the count and adds "Rückkehr, in
    // Arbeit". Lying after serverNow, it is not called "fällig".
    o.plans = {{ServerTime(3, 0, 0), data::TPageKind::Articles, 0, true, true, {}}};
    o.lastChange->kind = data::TPageKind::General;
    // rates = 1 gives the singular "1 Satz" for a general change set, and open = 0 leaves nothing
    // of the set open.
    o.lastChange->rates = 1;
    o.lastChange->open = 0;
    // Each case pairs a compression state and take-back counts with the two expected texts.
    // Nothing taken back gives "nicht zurückgenommen", one taken back and none skipped gives
    // "zurückgenommen", and one taken back with one skipped gives "teilweise zurückgenommen".
    const struct
    {
        data::TWireCompression compression;
        int takenBack;
        int skipped;
        const char* compressionText;
        const char* lastChange;
    } cases[] = {
        {data::TWireCompression::NotAsked, 0, 0, "nicht angefordert",
         "31.12.2026 23:00, Allgemein (1 Satz), nicht zurückgenommen"},
        {data::TWireCompression::Off, 1, 0, "nein (angefordert, nicht gewährt)",
         "31.12.2026 23:00, Allgemein (1 Satz), zurückgenommen"},
        {data::TWireCompression::Unknown, 1, 1, "angefordert, unbekannt",
         "31.12.2026 23:00, Allgemein (1 Satz), teilweise zurückgenommen"},
    };
    for (const auto& c : cases) {
        o.compression = c.compression;
        o.lastChange->takenBack = c.takenBack;
        o.lastChange->skipped = c.skipped;
        const app::TBoardRow row = BoardRow(o);
        EXPECT_EQ(row.cells[app::ColCompression], QString::fromUtf8(c.compressionText));
        EXPECT_EQ(row.cells[app::ColLastChange], QString::fromUtf8(c.lastChange));
        EXPECT_EQ(row.cells[app::ColPlans], QStringLiteral("03.01.2027 00:00 Artikel, Rückkehr, in Arbeit"));
        // Nord leaves clockAheadSecs as built, so in every case the clock cell reads "stimmt".
        EXPECT_EQ(row.cells[app::ColClock], QStringLiteral("stimmt"));
    }
    // An entry that shares another branch's database shows only that, naming the other branch.
    TBranchOverview same;
    same.name = QStringLiteral("Nord zwei");
    same.sameAs = QStringLiteral("Nord");
    EXPECT_EQ(BoardRow(same).cells[app::ColReachable], QStringLiteral("gleiche Datenbank wie Nord"));
    TBranchOverview cancelled;
    cancelled.cancelled = true;
    EXPECT_EQ(BoardRow(cancelled).cells[app::ColReachable], QStringLiteral("abgebrochen"));
}

// Well: every branch read (an entry of another's database counts) and nothing due left.
TEST(BranchBoard, AllWellOnlyWhenEveryBranchIsReadAndNoDuePlanIsLeft)
{
    TBranchOverview due = Nord();
    // fine loses the due plan and keeps only the one still to come.
    TBranchOverview fine = Nord();
    fine.plans.erase(fine.plans.begin());
    // An entry with only sameAs set counts as read: the first case reports 2 branches read, though
    // only one of them was really read.
    TBranchOverview same;
    same.sameAs = QStringLiteral("Nord");
    // failedLater keeps Nord's reachable flag but gets a reason, and a reason alone is enough for
    // the branch to count as not wholly read.
    TBranchOverview failedLater = fine;
    failedLater.why = QStringLiteral("Verbindung verloren");
    const struct
    {
        std::vector<TBranchOverview> board;
        bool well;
        const char* summary;
    } cases[] = {
        {{fine, same}, true, "In Ordnung: 2 Filialen gelesen, keine fällige Vormerkung offen."},
        {{fine, due}, false, "Nicht in Ordnung: 1 fällige Vormerkung nicht ausgeführt."},
        {{fine, Unreached(QStringLiteral("Ost"))}, false,
         "Nicht in Ordnung: 1 von 2 Filialen nicht erreicht oder nicht ganz gelesen."},
        {{failedLater}, false, "Nicht in Ordnung: 1 von 1 Filiale nicht erreicht oder nicht ganz gelesen."},
    };
    // The flag and the summary are checked on the same boards, so they cannot disagree; the
    // summary text serves as the failure message.
    for (const auto& c : cases) {
        EXPECT_EQ(app::BoardAllWell(c.board), c.well) << c.summary;
        EXPECT_EQ(app::BoardSummary(c.board), QString::fromUtf8(c.summary));
    }
}

TEST(BranchBoard, TextNamesEachBranchThenWhatItHolds)
{
    // The plain text starts each branch with its name and reachability, indents its details
    // further, and ends with the summary, which joins both faults with a comma.
    const QString text = app::BoardText({Nord(), Unreached(QStringLiteral("Ost"))});
    // SkipEmptyParts drops any blank lines, so lines.last() is the summary.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("Nord  Erreichbar: ja"));
    EXPECT_TRUE(lines.contains(QStringLiteral("  Satz 1: 7,00 %"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("    01.01.2027 00:00: Datenbank nicht erreichbar")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Ost  Erreichbar: nicht erreichbar: keine Verbindung zur Datenbank")));
    EXPECT_TRUE(lines.contains(QStringLiteral("    127.0.0.1/1:/ost.fdb: connection refused")));
    EXPECT_EQ(lines.last(), QStringLiteral("Nicht in Ordnung: 1 von 2 Filialen nicht erreicht oder nicht ganz gelesen, "
                                           "1 fällige Vormerkung nicht ausgeführt."));
}

// As the report writes CSV: a byte order mark, ";" between fields, a decimal comma, fields
// with ";" or line breaks quoted, CRLF.
TEST(BranchBoard, CsvFollowsTheReportsConventions)
{
    // QTemporaryDir removes its directory when the test ends, so the file needs no cleanup.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("board.csv"));
    QString failure;
    ASSERT_TRUE(app::WriteBoardCsv({Nord(), Unreached(QStringLiteral("Ost"))}, file, &failure))
        << failure.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The UTF-8 byte order mark is stripped before decoding, so the first column title compares as
    // plain text.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    // The split is on CRLF only, so a bare line break inside a quoted field stays within its
    // record, which the quoting check below relies on.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // The header holds the board's column titles plus a final details column.
    EXPECT_EQ(lines.value(0), app::BoardColumns().join(QLatin1Char(';')) + QStringLiteral(";Einzelheiten"));
    // Nord's rates are written as 0,00 and 7,00 without " %", and each empty slot as "–".
    EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("Nord;ja;8.60.10.68;0,00;7,00;–;–;–;"))) << lines.value(1).toStdString();
    // The till's details hold a ";": the field is quoted, its line break kept inside.
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("\"01.01.2027 00:00: Datenbank nicht erreichbar\n")))
        << lines.value(1).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("kasse;1.exe")));
    // The unreached branch's record holds its name and its reason, then empty fields.
    EXPECT_TRUE(text.contains(QStringLiteral("Ost;nicht erreichbar: keine Verbindung zur Datenbank;;")));
    // The last record also ends with CRLF.
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));

    // A path under a directory that does not exist makes the write fail: the function returns
    // false and fills in failure.
    EXPECT_FALSE(app::WriteBoardCsv({Nord()}, dir.filePath(QStringLiteral("fehlt/board.csv")), &failure));
    EXPECT_FALSE(failure.isEmpty());
}
