// Reports of change sets and plans, written from journal and plan files the records layer
// wrote: the PDF read back with pdftotext, the CSV parsed back, and the command line's
// "--report".

#include "app/JournalText.h"
#include "app/report/ReportDialog.h"
#include "app/report/ReportFiles.h"
#include "app/report/ReportSource.h"
#include "records/Journal.h"
#include "records/PlanStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace app::report;
using namespace records;

namespace {

// Server and DbFile are joined into Key, "localhost/3050:/daten/kovantel.fdb". Every TJournal and
// TPlanStore here is opened with that key, and the reports name it as their database.
const QString Server = QStringLiteral("localhost/3050");
const QString DbFile = QStringLiteral("/daten/kovantel.fdb");
const QString Key = Server + QLatin1Char(':') + DbFile;
// The ids the tests look the two sets up by. SetId is the articles set and GeneralId the rate
// change recorded before it; the listing test expects SetId first.
const QString SetId = QStringLiteral("20270101000000000-00a1");
const QString GeneralId = QStringLiteral("20261231235900000-00b2");

// The server's clock reads `date time`: the journal keeps the instant whose local time reads so.
QDateTime ServerClock(QDate date, QTime time)
{
    // The wall-clock reading is built in the machine's local zone and then held as the same
    // instant in UTC. The stored time therefore reads back as the given date and time, whatever
    // zone the test machine runs in.
    return QDateTime(date, time, Qt::LocalTime).toUTC();
}

// Builds one journal article with both slot pairs. The state and note keep their defaults, and the
// tests set them afterwards. The old slots are optionals: the CSV test dereferences them with
// *a.oldIh and *a.oldAh.
TJournalArticle Article(int id, const QString& name, const QString& group, int oldIh, int oldAh, int newIh, int newAh)
{
    TJournalArticle a;
    a.artikelid = id;
    a.artikelbezeichnung = name;
    a.warengruppe = group;
    a.oldIh = oldIh;
    a.oldAh = oldAh;
    a.newIh = newIh;
    a.newAh = newAh;
    return a;
}

// Names a spreadsheet and a PDF reader must both keep whole.
TChangeSet ArticleSet()
{
    TChangeSet s;
    s.id = SetId;
    // The head time the PDF tests expect back as "01.01.2027 00:00".
    s.time = ServerClock(QDate(2027, 1, 1), QTime(0, 0));
    s.station = QStringLiteral("Kasse1");
    s.kind = TPageKind::Articles;
    // Five articles in index order 101, 102, 205, 206, 300. 102 holds a ";" and 205 holds quotes,
    // which exercises the CSV quoting. 300 has an empty group and starts from slot 0.
    // journalWithTakeBack picks indexes 3 and 1, which are 206 and 102.
    s.articles = {
        Article(101, QStringLiteral("Käsespätzle"), QStringLiteral("Speisen"), 1, 2, 2, 2),
        Article(102, QStringLiteral("Wurst; scharf"), QStringLiteral("Speisen"), 1, 2, 2, 2),
        Article(205, QStringLiteral("Saft \"Öko\" groß"), QStringLiteral("Getränke"), 1, 1, 1, 2),
        Article(206, QStringLiteral("Bier"), QStringLiteral("Getränke"), 1, 1, 1, 2),
        Article(300, QStringLiteral("Gutschein"), QString(), 0, 0, 2, 2),
    };
    return s;
}

TChangeSet GeneralSet()
{
    // A General set with two rate slots: slot 1 from 19 to 7 carrying two accounts, and slot 2
    // from 7 to 5.5 with none. The PDF test expects "Mwst Satz 2: 7,00 % → 5,50 %".
    TChangeSet s;
    s.id = GeneralId;
    // One minute before the articles set, so the newest-first listing puts this set second.
    s.time = ServerClock(QDate(2026, 12, 31), QTime(23, 59));
    s.station = QStringLiteral("Büro");
    s.kind = TPageKind::General;
    TJournalSlot one;
    one.slot = 1;
    one.oldRate = 19;
    one.newRate = 7;
    // Each account is given as number, name and rate. Account 8400 at 19 follows its slot, and the
    // report expects "Konto 8400 Erlöse 19 %: 19,00 % → 7,00 %".
    one.accounts = {{8400, QStringLiteral("Erlöse 19 %"), 19}, {8401, QStringLiteral("Erlöse außer Haus"), 19}};
    TJournalSlot two;
    two.slot = 2;
    two.oldRate = 7;
    two.newRate = 5.5;
    s.rateSlots = {one, two};
    return s;
}

// Runs a program and waits up to 60 seconds for it. It optionally hands back the exit code and
// stderr, and returns stdout decoded as UTF-8. The environment defaults to this process's own as
// it stands at the call, so a qputenv made earlier reaches the child.
QString RunProgram(const QString& program, const QStringList& args, int* code = nullptr, QString* err = nullptr,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(60000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (err)
        *err = QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString PdfText(const QString& pdf)
{
    int code = 0;
    // With -layout, pdftotext keeps a table row on one text line, so the row patterns can put " +"
    // between columns. The "-" sends the text to stdout, which RunProgram returns.
    const QString text = RunProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &code);
    // EXPECT rather than ASSERT, so the caller still runs its content checks and the failure shows
    // the text that came back.
    EXPECT_EQ(code, 0) << "pdftotext";
    return text;
}

// A CSV as a spreadsheet reads it: ";" between fields, "" inside quotes, line breaks in quotes.
std::vector<QStringList> ParseCsv(QByteArray bytes)
{
    // The CSV must start with this three-byte mark. It is dropped by mid(3) before the rest is
    // decoded as UTF-8.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    // The parser starts with one empty row, so the first field has a row to land in.
    std::vector<QStringList> rows(1);
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote, and the second one is skipped.
            // For example "Saft ""Öko""" yields Saft "Öko".
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                // A single quote closes the quoted part. Characters after it still go into the
                // same field, until a ";" or a line break.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            // A quote outside quotes opens quoting, even in the middle of a field.
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            rows.back() << field;
            field.clear();
        } else if (c == QLatin1Char('\r')) {
            // A "\r" outside quotes is dropped, so a "\r\n" row end acts as "\n". Inside quotes, a
            // "\r" is kept in the field.
            continue;
        } else if (c == QLatin1Char('\n')) {
            // A line break outside quotes closes the field and the row and opens the next row. A
            // break inside quotes stays in the field, as in "zwei\nZeilen".
            rows.back() << field;
            field.clear();
            rows.emplace_back();
        } else {
            field += c;
        }
    }
    // The writer ends every line with a break, which leaves a last row with no fields; only that
    // row is removed. A row holding one empty field is not empty and stays.
    if (rows.back().isEmpty())
        rows.pop_back();
    return rows;
}

QByteArray Bytes(const QString& name)
{
    // Gives an empty array when the file cannot be opened. A report that was never written
    // therefore compares unequal to any expected content.
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Changes a character of the last field of the line that starts with `start`, so that its
// checksum no longer holds; the line's number (from 1).
qint64 DamageLine(const QString& file, const QByteArray& start)
{
    QByteArray content = Bytes(file);
    // Only the first line holding `start` is damaged. The tests pass a prefix naming the set and
    // the article id, so it matches that article's line.
    const qsizetype at = content.indexOf(start);
    EXPECT_GE(at, 0) << start.toStdString();
    if (at < 0)
        return -1;
    const qsizetype eol = content.indexOf('\n', at);
    // Flips the sixth byte before the line break. 'x' becomes 'y' and any other byte becomes 'x',
    // so the line always differs from what was written. The line keeps its length.
    content[eol - 6] = content[eol - 6] == 'x' ? 'y' : 'x';
    QFile f(file);
    // Truncate rewrites the whole file from the changed copy held in memory.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    // The line number is the count of line breaks before the match plus one. A match on the third
    // line has two breaks before it and gives 3, the number the notices print after "Zeile".
    return content.left(at).count('\n') + 1;
}

// The text up to the first page break of pdftotext's output.
QString FirstPage(const QString& text)
{
    // When no form feed is found, indexOf gives -1 and left(-1) returns the whole text, so a
    // one-page report is its own first page.
    return text.left(text.indexOf(QLatin1Char('\f')));
}

// Numbers in every text of a report as a German reader reads them, whatever the process's
// locale: restored when the test ends.
class CLocale
{
public:
    // Members are built before the constructor body runs, so m_before already holds the previous
    // default when the C locale is set. The destructor puts that default back when the guard
    // leaves scope.
    CLocale() { QLocale::setDefault(QLocale::c()); }
    ~CLocale() { QLocale::setDefault(m_before); }

private:
    QLocale m_before;
};

class Report : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a temporary folder, every path below would be wrong, so the test stops here.
        ASSERT_TRUE(m_dir.isValid());
        // The journal folder sits at <temp>/state/kovantel-mwst. ReportCommand points
        // XDG_STATE_HOME at <temp>/state, so the program it runs finds the same journal.
        QDir().mkpath(directory());
    }
    QString directory() const { return m_dir.path() + QStringLiteral("/state/kovantel-mwst"); }
    // Reports are written at the root of the temporary folder, outside the journal's folder.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // The article set with 206 taken back and 102 left because its row moved on.
    TJournal& journalWithTakeBack()
    {
        // Each call replaces the fixture's journal with a fresh one on the same folder. Load comes
        // before any Record.
        m_journal = std::make_unique<TJournal>(directory(), Key);
        m_journal->Load();
        // The General set is recorded first and the articles set second, so the articles set is
        // the newest, the one LatestKeyword picks.
        EXPECT_TRUE(m_journal->Record(GeneralSet(), true));
        EXPECT_TRUE(m_journal->Record(ArticleSet(), true));
        TChangeSet back = ArticleSet();
        // After this, articles[0] is 206 and articles[1] is 102.
        back.articles = {back.articles[3], back.articles[1]};
        back.articles[0].state = TItemState::TakenBack;
        back.articles[1].state = TItemState::Skipped;
        back.articles[1].note = QStringLiteral("seitdem geändert; jetzt Satz 3");
        // The take-back is recorded from station Kasse2 at 00:10 server time. The PDF test expects
        // "01.01.2027 00:10 von Station Kasse2", and the listing test expects "zurückgenommen 1,
        // nicht zurückgenommen 1".
        EXPECT_TRUE(m_journal->RecordTakeBack(back, QStringLiteral("Kasse2"), true,
                                              ServerClock(QDate(2027, 1, 1), QTime(0, 10))));
        // The reference stays valid until m_journal is reset or the fixture ends. The damage tests
        // reset it before they rewrite the file.
        return *m_journal;
    }
    TReportContext context() const
    {
        TReportContext c;
        c.branchOffice = QStringLiteral("Hauptstraße");
        c.database = Key;
        c.version = QStringLiteral("1.0");
        // `{}` value-initialises every slot, so slots past 2 do not exist and hold rate 0. Slots
        // 0, 1 and 2 give the "Satz 0 = 0,00 %, Satz 1 = 19,00 %, Satz 2 = 7,00 %" the tests read
        // back.
        vat::TVatRateSlots rates{};
        rates[0] = {true, 0};
        rates[1] = {true, 19};
        rates[2] = {true, 7};
        c.slotRates = rates;
        return c;
    }

    // Members are destroyed in reverse order, so m_journal goes before the temporary folder is
    // removed.
    QTemporaryDir m_dir;
    std::unique_ptr<TJournal> m_journal;
};

TEST_F(Report, PdfHoldsHeadArticlesByGroupTakenBackAndSkippedWithReason)
{
    TJournal& journal = journalWithTakeBack();
    // No plans are passed, so the report can only come from the journal.
    const std::optional<TReport> report = LoadReport(journal, {}, SetId, context());
    ASSERT_TRUE(report);
    const QString pdf = path(QStringLiteral("set.pdf"));
    ASSERT_TRUE(WritePdf(*report, pdf).ok);
    const QString text = PdfText(pdf);

    // Among the head lines, "Seite 1 von 1" holds because five articles fit on one page.
    for (const QString& head : {QStringLiteral("Änderung der Mehrwertsteuer"), QStringLiteral("Hauptstraße"), Key,
                                QStringLiteral("Kasse1"), QStringLiteral("01.01.2027 00:00"), QStringLiteral("Artikel"),
                                QStringLiteral("01.01.2027 00:10 von Station Kasse2"), SetId,
                                QStringLiteral("Seite 1 von 1"), QStringLiteral("KOVANTEL Mwst 1.0")})
        EXPECT_TRUE(text.contains(head)) << head.toStdString() << "\n" << text.toStdString();

    // One line per article: id, whole name, both pairs as slots, and its mark.
    struct Row
    {
        // The patterns are UTF-8 literals, decoded with fromUtf8. A trailing "\\s*$" means the row
        // carries no mark; MultilineOption makes $ match at each line's end.
        const char* pattern;
    } rows[] = {
        {"205 +Saft \"Öko\" groß +Satz 1 → Satz 1 +Satz 1 → Satz 2\\s*$"},
        {"206 +Bier +Satz 1 → Satz 1 +Satz 1 → Satz 2 +zurückgenommen"},
        {"101 +Käsespätzle +Satz 1 → Satz 2 +Satz 2 → Satz 2\\s*$"},
        {"102 +Wurst; scharf +Satz 1 → Satz 2 +Satz 2 → Satz 2 +nicht zurückgenommen"},
        {"300 +Gutschein +Satz 0 → Satz 2 +Satz 0 → Satz 2\\s*$"},
    };
    // Each pattern must match some line of the text; the order of the rows is checked separately
    // below.
    for (const Row& r : rows)
        EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(r.pattern),
                                                     QRegularExpression::MultilineOption)))
            << r.pattern << "\n" << text.toStdString();
    // The rates the slots hold under each pair.
    EXPECT_TRUE(text.contains(QStringLiteral("19,00 % → 7,00 %")));
    // Grouped: Getränke, Speisen, then the articles without a group.
    const qsizetype drinks = text.indexOf(QStringLiteral("Getränke (2 Artikel)"));
    const qsizetype food = text.indexOf(QStringLiteral("Speisen (2 Artikel)"));
    const qsizetype none = text.indexOf(QStringLiteral("ohne Warengruppe (1 Artikel)"));
    EXPECT_TRUE(drinks >= 0 && drinks < food && food < none) << text.toStdString();
    // The skipped one again, with its reason whole.
    EXPECT_TRUE(text.contains(QStringLiteral("102 Wurst; scharf (Speisen): seitdem geändert; jetzt Satz 3")))
        << text.toStdString();
    // The picture's labels are text too: titles, legend, slots with their rates.
    for (const QString& label : {QStringLiteral("im Haus"), QStringLiteral("außer Haus"), QStringLiteral("vorher"),
                                 QStringLiteral("nachher"), QStringLiteral("19,00 %")})
        EXPECT_TRUE(text.contains(label)) << label.toStdString();
}

TEST_F(Report, PdfOfARateChangeHoldsEverySlotAndItsAccounts)
{
    TJournal& journal = journalWithTakeBack();
    // GeneralId picks the rate change out of the same journal that holds the articles set.
    const std::optional<TReport> report = LoadReport(journal, {}, GeneralId, context());
    ASSERT_TRUE(report);
    const QString pdf = path(QStringLiteral("general.pdf"));
    ASSERT_TRUE(WritePdf(*report, pdf).ok);
    const QString text = PdfText(pdf);
    for (const QString& line : {QStringLiteral("Mwst Satz 1: 19,00 % → 7,00 %"), QStringLiteral("Mwst Satz 2: 7,00 % → 5,50 %"),
                                QStringLiteral("Konto 8400 Erlöse 19 %: 19,00 % → 7,00 %"),
                                QStringLiteral("Konto 8401 Erlöse außer Haus: 19,00 % → 7,00 %"),
                                QStringLiteral("31.12.2026 23:59"), QStringLiteral("Büro"), QStringLiteral("Allgemein")})
        EXPECT_TRUE(text.contains(line)) << line.toStdString() << "\n" << text.toStdString();
}

TEST_F(Report, CsvParsedBackEqualsTheJournalsItems)
{
    TJournal& journal = journalWithTakeBack();
    // The set is read back with the take-back applied, so its states and notes are what the CSV
    // must show.
    const std::optional<TChangeSet> set = journal.ReadSet(SetId);
    ASSERT_TRUE(set);
    const std::optional<TReport> report = LoadReport(journal, {}, SetId, context());
    const QString csv = path(QStringLiteral("set.csv"));
    ASSERT_TRUE(WriteCsv(*report, csv).ok);
    const std::vector<QStringList> rows = ParseCsv(Bytes(csv));
    // One header row plus one row per article, with no extra line for a whole set.
    ASSERT_EQ(rows.size(), set->articles.size() + 1);
    EXPECT_EQ(rows[0], CsvHeader());

    std::map<int, QStringList> byId;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // Column layout: 0 kind, 1 id, 2 name, 3 group, 4 and 5 in-house old and new slot, 6 and 7
        // out-of-house old and new slot, 8 to 11 rates, 12 state, 13 note.
        ASSERT_EQ(rows[i].size(), CsvHeader().size()) << rows[i].join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rows[i][0], QStringLiteral("Artikel"));
        // Rows are keyed by id, so the field checks do not depend on order; the order gets its own
        // check at the end.
        byId[rows[i][1].toInt()] = rows[i];
    }
    for (const TJournalArticle& a : set->articles) {
        ASSERT_TRUE(byId.count(a.artikelid)) << a.artikelid;
        const QStringList& r = byId[a.artikelid];
        EXPECT_EQ(r[2], a.artikelbezeichnung);
        EXPECT_EQ(r[3], a.warengruppe);
        EXPECT_EQ(r[4].toInt(), *a.oldIh);
        EXPECT_EQ(r[5].toInt(), a.newIh);
        EXPECT_EQ(r[6].toInt(), *a.oldAh);
        EXPECT_EQ(r[7].toInt(), a.newAh);
        // Each state word must match the journal's state; an article neither taken back nor
        // skipped reads "geschrieben".
        EXPECT_EQ(r[12], a.state == TItemState::TakenBack ? QStringLiteral("zurückgenommen")
                         : a.state == TItemState::Skipped ? QStringLiteral("nicht zurückgenommen")
                                                          : QStringLiteral("geschrieben"));
        EXPECT_EQ(r[13], a.note);
        // The set recorded no rates: no rate is made up from the window's.
        EXPECT_EQ(r.mid(8, 4), QStringList(4, QString())) << a.artikelid;
    }
    // In the report's order: by group, then by id.
    EXPECT_EQ(rows[1][1], QStringLiteral("205"));
    EXPECT_EQ(rows[5][1], QStringLiteral("300"));
}

TEST_F(Report, CsvOfARateChangeHasDecimalCommasAndQuotesOnlyWhereNeeded)
{
    TJournal& journal = journalWithTakeBack();
    const std::optional<TReport> report = LoadReport(journal, {}, GeneralId, context());
    const QString csv = path(QStringLiteral("general.csv"));
    ASSERT_TRUE(WriteCsv(*report, csv).ok);
    const QByteArray bytes = Bytes(csv);
    // A slot row puts its old and new rate in columns 8 and 9. The six columns between the slot
    // number and the rates stay empty, and the row ends with an empty note and "\r\n".
    EXPECT_TRUE(bytes.contains("Mwst-Satz;2;;;;;;;7,00;5,50;;;geschrieben;\r\n")) << bytes.toStdString();
    // The expected line holds "ö", so it is compared as UTF-8 bytes.
    EXPECT_TRUE(bytes.contains(QStringLiteral("Konto;8400;Erlöse 19 %;;;;;;19,00;7,00;;;geschrieben;\r\n").toUtf8()));

    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Bier", "Bier"}, {"a;b", "\"a;b\""}, {"Saft \"Öko\"", "\"Saft \"\"Öko\"\"\""}, {"zwei\nZeilen", "\"zwei\nZeilen\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// An article's row carries the rates its slots held as the set recorded them, in the house
// and out of the house, before and after; a side left alone kept its slot and its rate. The
// rates the slots hold today (the window's) do not stand in for them.
TEST_F(Report, CsvArticleRowsCarryTheRatesTheSetRecorded)
{
    TChangeSet s = ArticleSet();
    vat::TVatRateSlots then{};
    // The rates the slots held when the set was made; slot 3 exists only here.
    then[0] = {true, 0};
    then[1] = {true, 19};
    then[2] = {true, 7};
    then[3] = {true, 10.7f};
    s.stamp = {QStringLiteral("techniker"), then};
    // 205 leaves in-house alone. Its slot column reads "unverändert", and both in-house rates stay
    // at the old slot 1's 19,00.
    s.articles[2].newIh = std::nullopt; // 205: in the house "(unverändert)"
    // 206 starts out of the house from slot 3, which the stamp gives as 10,70.
    s.articles[3].oldAh = 3;            // 206: out of the house from 10,70 %
    TReportContext today = context();
    (*today.slotRates)[1].Rate = 16;
    (*today.slotRates)[2].Rate = 5;
    const QString csv = path(QStringLiteral("rates.csv"));
    ASSERT_TRUE(WriteCsv(ReportOfSet(s, today), csv).ok);
    std::map<QString, QStringList> byId;
    for (const QStringList& row : ParseCsv(Bytes(csv)))
        byId[row[1]] = row.mid(4, 8);
    EXPECT_EQ(CsvHeader().mid(8, 4), (QStringList{QStringLiteral("Steuersatz alt"), QStringLiteral("Steuersatz neu"),
                                                  QStringLiteral("Steuersatz außer Haus alt"),
                                                  QStringLiteral("Steuersatz außer Haus neu")}));
    struct Row
    {
        const char* id;
        QStringList fields; // the four slots, then the four rates
    } rows[] = {
        {"101", {"1", "2", "2", "2", "19,00", "7,00", "7,00", "7,00"}},
        {"205", {"1", "unverändert", "1", "2", "19,00", "19,00", "19,00", "7,00"}},
        {"206", {"1", "1", "3", "2", "19,00", "19,00", "10,70", "7,00"}},
        {"300", {"0", "2", "0", "2", "0,00", "7,00", "0,00", "7,00"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(byId[QString::fromLatin1(r.id)], r.fields) << r.id;
}

// A set with a damaged line: the report says on its first page and in the CSV's first line
// that it is incomplete and which line; the list names it; "--journal" names only the
// damaged line, not the intact take-back line of the article it held.
TEST_F(Report, DamagedSetIsToldIncompleteWithItsLines)
{
    journalWithTakeBack();
    // The fixture's journal is dropped before the file is changed, so only the journal built below
    // reads the damaged content.
    m_journal.reset();
    const QString file = TJournal::FileNameFor(directory(), Key);
    // 206 was taken back: its BACK line follows, whole.
    const qint64 line = DamageLine(file, QStringLiteral("ART\t%1\t206\t").arg(SetId).toUtf8());
    ASSERT_GT(line, 0);
    TJournal journal(directory(), Key);
    journal.Load(false);
    // The journal's notice names the damaged line by the same number DamageLine computed.
    EXPECT_TRUE(journal.Notice().contains(QStringLiteral("Zeile %1:").arg(line))) << journal.Notice().toStdString();

    const std::optional<TReport> report = LoadReport(journal, {}, SetId, context());
    ASSERT_TRUE(report);
    // The report lists exactly one damaged line and holds four articles: the five recorded minus
    // 206, whose line can no longer be read.
    EXPECT_EQ(report->damagedLines, std::vector<qint64>{line});
    EXPECT_EQ(report->articles.size(), 4u);
    const QString pdf = path(QStringLiteral("damaged.pdf"));
    ASSERT_TRUE(WritePdf(*report, pdf).ok);
    const QString first = FirstPage(PdfText(pdf));
    EXPECT_TRUE(first.contains(QStringLiteral("Unvollständig: Zeile %1 des Änderungsjournals ist beschädigt").arg(line)))
        << first.toStdString();

    const QString csv = path(QStringLiteral("damaged.csv"));
    ASSERT_TRUE(WriteCsv(*report, csv).ok);
    const std::vector<QStringList> rows = ParseCsv(Bytes(csv));
    // A header, one "Hinweis" row for the damage, and the four articles that could be read.
    ASSERT_EQ(rows.size(), 1 + 1 + 4u);
    EXPECT_EQ(rows[1][0], QStringLiteral("Hinweis"));
    EXPECT_TRUE(rows[1][2].startsWith(QStringLiteral("Unvollständig: Zeile %1 ").arg(line))) << rows[1][2].toStdString();
    // The Hinweis row marks itself in the state and note columns, 12 and 13, as an article row
    // would.
    EXPECT_EQ(rows[1][12], QStringLiteral("unvollständig"));
    EXPECT_EQ(rows[1][13], QStringLiteral("beschädigt in Zeile %1").arg(line));

    // With no plans passed, entries[0] is the newest set, which is the damaged one.
    const std::vector<TReportEntry> entries = ReportEntries(journal, {});
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(EntryText(entries[0]).endsWith(QStringLiteral("(unvollständig: beschädigt in Zeile %1)").arg(line)))
        << EntryText(entries[0]).toStdString();
    const QString listing = app::DescribeJournal(journal);
    // The listing indents the damage note by two spaces and ends it with a line break. The check
    // includes both, so a match elsewhere in a line does not count.
    EXPECT_TRUE(listing.contains(QStringLiteral("  (beschädigt in Zeile %1)\n").arg(line))) << listing.toStdString();

    // A whole set says nothing of the kind.
    const std::optional<TReport> whole = LoadReport(journal, {}, GeneralId, context());
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->damagedLines.empty());
    // GeneralId's lines are whole, so its report lists no damaged line and gives no damage text.
    EXPECT_TRUE(DamageText(*whole).isEmpty());
}

// A set whose pass the journal stopped (its close is missing) says so on the PDF's first page,
// in the CSV's first line and in the list, with what it holds of what was meant; the same
// set closed says nothing of the kind.
TEST_F(Report, SetCutShortByTheJournalIsToldIncomplete)
{
    // The same set is run through once left open and once closed. The journal folder is emptied at
    // the start of each pass, so the passes do not see each other's records.
    for (const bool closed : {false, true}) {
        SCOPED_TRACE(closed);
        QDir(directory()).removeRecursively();
        QDir().mkpath(directory());
        TJournal journal(directory(), Key);
        journal.Load();
        TChangeSet set = ArticleSet();
        // 12000 articles are intended but only five are recorded. The texts show both counts, with
        // German thousands grouping as "5 der 12.000".
        set.intended = 12000;
        ASSERT_TRUE(journal.Record(set, true));
        if (closed) {
            // Closing the set is what removes the "incomplete" texts in the second pass.
            ASSERT_TRUE(journal.CloseSet(SetId));
        }

        const std::optional<TReport> report = LoadReport(journal, {}, SetId, context());
        ASSERT_TRUE(report);
        const QString told = QStringLiteral("Unvollständig: Die Änderung brach ab, weil das Änderungsjournal nicht "
                                            "geschrieben werden konnte; verzeichnet sind 5 der 12.000 vorgesehenen "
                                            "Artikel.");
        EXPECT_EQ(DamageText(*report), closed ? QString() : told);

        const QString pdf = path(QStringLiteral("cut.pdf"));
        ASSERT_TRUE(WritePdf(*report, pdf).ok);
        EXPECT_EQ(FirstPage(PdfText(pdf)).contains(QStringLiteral("Unvollständig: Die Änderung brach ab")), !closed);

        const QString csv = path(QStringLiteral("cut.csv"));
        ASSERT_TRUE(WriteCsv(*report, csv).ok);
        const std::vector<QStringList> rows = ParseCsv(Bytes(csv));
        // The header, plus a Hinweis row only while the set is open, plus the five articles.
        ASSERT_EQ(rows.size(), (closed ? 1 : 2) + 5u);
        if (!closed) {
            EXPECT_EQ(rows[1][0], QStringLiteral("Hinweis"));
            EXPECT_EQ(rows[1][2], told);
            EXPECT_EQ(rows[1][12], QStringLiteral("unvollständig"));
            EXPECT_EQ(rows[1][13], QStringLiteral("abgebrochen, 5 von 12.000 Artikeln verzeichnet"));
        }

        const std::vector<TReportEntry> entries = ReportEntries(journal, {});
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(EntryText(entries[0]).endsWith(
                      QStringLiteral("(unvollständig: abgebrochen, 5 von 12.000 Artikeln verzeichnet)")),
                  !closed)
            << EntryText(entries[0]).toStdString();
        // A closed set carries no "unvollständig" anywhere in its entry, not just at the end.
        EXPECT_EQ(EntryText(entries[0]).contains(QStringLiteral("unvollständig")), !closed);
    }
}

// Cron, systemd and a remote shell run under C: the numbers and rates stay German.
TEST_F(Report, NumbersAreGermanInAnyLocale)
{
    // The C locale holds for the whole test and is restored when the guard leaves scope.
    const CLocale c;
    TChangeSet big = ArticleSet();
    big.articles.clear();
    // 1200 articles make counts that need a thousands separator, expected as "1.200".
    for (int i = 1; i <= 1200; ++i)
        big.articles.push_back(Article(i, QStringLiteral("Gericht %1").arg(i), QStringLiteral("Speisen"), 1, 2, 2, 2));
    TJournal journal(directory(), Key);
    journal.Load();
    TChangeSet general = GeneralSet();
    // 10.7 checks the decimal comma, expected as "10,70".
    general.rateSlots[1].newRate = 10.7;
    ASSERT_TRUE(journal.Record(general, true));
    ASSERT_TRUE(journal.Record(big, true));

    const std::optional<TReport> report = LoadReport(journal, {}, SetId, context());
    ASSERT_TRUE(report);
    const QString pdf = path(QStringLiteral("c.pdf"));
    ASSERT_TRUE(WritePdf(*report, pdf).ok);
    const QString text = PdfText(pdf);
    for (const QString& german : {QStringLiteral("1.200 geschrieben"), QStringLiteral("19,00 % → 7,00 %"),
                                  QStringLiteral("Speisen (1.200 Artikel)"), QStringLiteral("Satz 1 = 19,00 %")})
        EXPECT_TRUE(text.contains(german)) << german.toStdString();
    // The number of pages is left open. Only the German form of the foot is checked.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Seite 1 von \\d+\\s"))));
    const std::vector<TReportEntry> entries = ReportEntries(journal, {});
    EXPECT_TRUE(EntryText(entries[0]).contains(QStringLiteral("geschrieben 1.200,"))) << EntryText(entries[0]).toStdString();
    EXPECT_TRUE(app::DescribeJournal(journal).contains(QStringLiteral("Mwst Satz 2: 7,00 % → 10,70 %")));
    const QString csv = path(QStringLiteral("c.csv"));
    // The GeneralId report is dereferenced unchecked; it exists because the General set was
    // recorded above.
    ASSERT_TRUE(WriteCsv(*LoadReport(journal, {}, GeneralId, context()), csv).ok);
    EXPECT_TRUE(Bytes(csv).contains("Mwst-Satz;2;;;;;;;7,00;10,70;")) << Bytes(csv).toStdString();
}

TEST_F(Report, PlanIsReportedAsPlannedForItsTime)
{
    // A plan is saved in the store only; the journal opened below stays empty.
    TPlanStore store(directory(), Key);
    TPlan plan;
    plan.id = QStringLiteral("20261230120000000-00c3");
    plan.due = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    plan.kind = TPageKind::Articles;
    plan.station = QStringLiteral("Kasse1");
    plan.articles = {{410, QStringLiteral("Flammkuchen"), QStringLiteral("Speisen"), 1, 2, 2, 2}};
    ASSERT_TRUE(store.Save(plan));
    TJournal journal(directory(), Key);
    journal.Load();

    // The plan is listed with "vorgemerkt für" and its due time, instead of a written count.
    const std::vector<TReportEntry> entries = ReportEntries(journal, store.Plans());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(EntryText(entries[0]), QStringLiteral("vorgemerkt für 01.01.2027 00:00   Kasse1   Artikel   1 Artikel"));
    const std::optional<TReport> report = LoadReport(journal, store.Plans(), plan.id, context());
    ASSERT_TRUE(report);
    // The default name is "Mwst-Vormerkung-", then the due date and time as yyyy-MM-dd-HHmm, then
    // the branch.
    EXPECT_EQ(DefaultBaseName(*report), QStringLiteral("Mwst-Vormerkung-2027-01-01-0000-Hauptstraße"));
    const QString pdf = path(QStringLiteral("plan.pdf"));
    ASSERT_TRUE(WritePdf(*report, pdf).ok);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("vorgemerkt für 01.01.2027 00:00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("410 +Flammkuchen +Satz 1 → Satz 2 +Satz 2 → Satz 2"))))
        << text.toStdString();
}

TEST_F(Report, ListIsNewestFirstAndNamesAreSafeForFiles)
{
    TJournal& journal = journalWithTakeBack();
    const std::vector<TReportEntry> entries = ReportEntries(journal, {});
    // The take-back adds no entry of its own: the list has the two sets only.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].id, SetId);
    EXPECT_EQ(EntryText(entries[0]),
              QStringLiteral("01.01.2027 00:00   Kasse1   Artikel   geschrieben 5, zurückgenommen 1, nicht zurückgenommen 1"));
    EXPECT_EQ(entries[1].id, GeneralId);

    TReportContext c = context();
    // A branch name holding a space, ":" and "/": each of these becomes "_", so "Filiale 2:
    // Süd/Ost" gives "Filiale_2__Süd_Ost". The umlaut is kept.
    c.branchOffice = QStringLiteral("Filiale 2: Süd/Ost");
    // LatestKeyword resolves to the newest set, SetId.
    const std::optional<TReport> report = LoadReport(journal, {}, LatestKeyword, c);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->id, SetId);
    EXPECT_EQ(DefaultBaseName(*report), QStringLiteral("Mwst-Aenderung-2027-01-01-0000-Filiale_2__Süd_Ost"));
    // An id that no journal holds gives no report at all.
    EXPECT_FALSE(LoadReport(journal, {}, QStringLiteral("20000101000000000-ffff"), c));
}

// Over several pages: every article once, the table's head and the group named again atop
// each page, the pages counted in the foot.
TEST_F(Report, LongGroupRunsOverPagesWithEveryArticleOnce)
{
    TChangeSet big = ArticleSet();
    big.articles.clear();
    // 150 rows of one group are more than one page holds, so the group runs on across pages.
    for (int i = 1; i <= 150; ++i)
        big.articles.push_back(Article(9000 + i, QStringLiteral("Tagesgericht %1").arg(i), QStringLiteral("Mittagstisch"),
                                       1, 2, 2, 2));
    const QString pdf = path(QStringLiteral("long.pdf"));
    ASSERT_TRUE(WritePdf(ReportOfSet(big, context()), pdf).ok);
    const QString text = PdfText(pdf);
    // Each article's row must appear exactly once; a row repeated at a page break would count 2.
    for (int i = 1; i <= 150; ++i)
        EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("^%1 +Tagesgericht %2 +Satz 1 → Satz 2")
                                                    .arg(9000 + i)
                                                    .arg(i),
                                                QRegularExpression::MultilineOption)),
                  1)
            << i;
    // The table head carries "Bezeichnung" once per page, so its count is the page count.
    const int pages = text.count(QStringLiteral("Bezeichnung"));
    EXPECT_GE(pages, 2);
    // Every page after the first repeats the group heading with "(Fortsetzung)".
    EXPECT_EQ(text.count(QStringLiteral("Mittagstisch (Fortsetzung)")), pages - 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Seite %1 von %1").arg(pages))) << text.toStdString();
}

// A stop leaves nothing under the chosen name, and a file there before stays as it was.
TEST_F(Report, StoppedWritingLeavesNoHalfReport)
{
    TChangeSet big = ArticleSet();
    big.articles.clear();
    // 2000 articles give enough work for the progress callback to be asked more than twice.
    for (int i = 0; i < 2000; ++i)
        big.articles.push_back(Article(i, QStringLiteral("Artikel %1").arg(i), QStringLiteral("G"), 1, 1, 2, 2));
    const TReport report = ReportOfSet(big, context());
    // The loop runs once for a PDF name and once for a CSV name, and WriteReport picks the format
    // by the extension.
    for (const QString& name : {QStringLiteral("stop.pdf"), QStringLiteral("stop.csv")}) {
        // Each pass starts with an existing file holding "alt"; it must survive the stop.
        QFile old(path(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
        old.close();
        std::size_t calls = 0;
        // The callback answers true twice and false on the third call, which stops the writing.
        const TWriteResult r = WriteReport(report, path(name), [&calls](std::size_t, std::size_t) { return ++calls < 3; });
        EXPECT_TRUE(r.cancelled) << name.toStdString();
        EXPECT_FALSE(r.ok);
        // Byte for byte the old content: neither a partial report nor an empty file.
        EXPECT_EQ(Bytes(path(name)), QByteArray("alt")) << name.toStdString();
    }
}

// The dialog on its own: the list newest first with the plans after it, each control named
// for a screen reader, the buttons reached by their shortcuts, the file dialog answered.
TEST_F(Report, DialogSavesTheChosenEntryUnderTheNameAsked)
{
    TJournal& journal = journalWithTakeBack();
    TPlanStore store(directory(), Key);
    TPlan plan;
    plan.id = QStringLiteral("20261230120000000-00c3");
    plan.due = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    plan.station = QStringLiteral("Kasse1");
    plan.articles = {{410, QStringLiteral("Flammkuchen"), QStringLiteral("Speisen"), 1, 2, 2, 2}};
    ASSERT_TRUE(store.Save(plan));
    const std::vector<TPlan> plans = store.Plans();
    const TReportContext c = context();
    // The loader captures journal, plans and c by reference, and all three outlive the dialog.
    TReportDialog dialog(nullptr, ReportEntries(journal, plans),
                         [&](const QString& id) { return LoadReport(journal, plans, id, c); });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Bericht"));
    auto* list = dialog.findChild<QListWidget*>(QStringLiteral("lstReports"));
    ASSERT_TRUE(list);
    // Two sets and one plan.
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("01.01.2027 00:00   Kasse1")));
    EXPECT_TRUE(list->item(1)->text().startsWith(QStringLiteral("31.12.2026 23:59   Büro")));
    EXPECT_TRUE(list->item(2)->text().startsWith(QStringLiteral("vorgemerkt für 01.01.2027 00:00")));
    // Every button and the list must carry an accessible name; other widgets are not checked.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QListWidget*>(w)) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }
    ASSERT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("btnReportPdf")));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("btnReportPdf"))->text(), QStringLiteral("Als PDF speichern …"));
    EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("btnReportCsv"))->text(), QStringLiteral("Als CSV speichern …"));

    // The folder the dialog's suggested file names start from.
    TReportDialog::Folder = m_dir.path();
    QStringList asked;
    // The stock file-name prompt is kept aside and put back at the end of the test.
    const auto ask = TReportDialog::AskFileName;
    // The stub records each suggestion. On its first call it answers a name without an extension,
    // so the dialog must add ".pdf" itself; later calls accept the suggestion unchanged.
    TReportDialog::AskFileName = [&](QWidget*, const QString& suggested, const QString&) {
        asked << suggested;
        // The user types a name without its extension.
        return asked.size() == 1 ? m_dir.filePath(QStringLiteral("gewählt")) : suggested;
    };
    dialog.show();
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Ctrl+P saves the current entry, the newest set, as a PDF.
    QTest::keyClick(list, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], m_dir.filePath(QStringLiteral("Mwst-Aenderung-2027-01-01-0000-Hauptstraße.pdf")));
    // The dialog adds ".pdf" to the bare name it was given.
    EXPECT_EQ(dialog.LastSaved(), m_dir.filePath(QStringLiteral("gewählt.pdf")));
    EXPECT_TRUE(PdfText(dialog.LastSaved()).contains(SetId));
    EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("lblReportStatus"))->text().contains(QStringLiteral("gewählt.pdf")));

    // End moves to the last item, the plan, and Ctrl+E saves it as a CSV under the suggested name.
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], m_dir.filePath(QStringLiteral("Mwst-Vormerkung-2027-01-01-0000-Hauptstraße.csv")));
    // The plan's article row shows the state "vorgemerkt" and empty rate columns.
    EXPECT_TRUE(Bytes(asked[1]).contains("Artikel;410;Flammkuchen;Speisen;1;2;2;2;;;;;vorgemerkt;"));

    // Escape closes the dialog.
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    TReportDialog::AskFileName = ask;
}

// The picture of a report's first page in docs/screenshots/, taken by scripts/screenshots.sh.
TEST_F(Report, PictureOfTheFirstPageWhenAsked)
{
    // The picture is made only when this variable names a folder; otherwise the test is skipped.
    const QString out = qEnvironmentVariable("KOVANTEL_SCREENSHOTS");
    if (out.isEmpty())
        GTEST_SKIP() << "KOVANTEL_SCREENSHOTS not set";
    // The food eaten in moves from 19 % to 7 %; the drinks stay.
    TChangeSet s = ArticleSet();
    s.articles.clear();
    const QStringList food = {QStringLiteral("Schnitzel Wiener Art"), QStringLiteral("Käsespätzle"),
                              QStringLiteral("Flammkuchen"), QStringLiteral("Rinderroulade"),
                              QStringLiteral("Gemüsecurry"), QStringLiteral("Salat \"Haus\"")};
    for (int i = 0; i < food.size(); ++i)
        s.articles.push_back(Article(100 + i, food[i], QStringLiteral("Speisen"), 1, 2, 2, 2));
    const QStringList sweets = {QStringLiteral("Apfelstrudel"), QStringLiteral("Eis; drei Kugeln"),
                                QStringLiteral("Kaiserschmarrn")};
    for (int i = 0; i < sweets.size(); ++i)
        s.articles.push_back(Article(200 + i, sweets[i], QStringLiteral("Desserts"), 1, 2, 2, 2));
    s.articles.push_back(Article(300, QStringLiteral("Frühstücksbuffet"), QStringLiteral("Frühstück"), 1, 1, 2, 2));
    s.articles.push_back(Article(301, QStringLiteral("Rührei mit Speck"), QStringLiteral("Frühstück"), 1, 2, 2, 2));
    // Index 2 is Flammkuchen, taken back; index 4 is Gemüsecurry, skipped with a note.
    s.articles[2].state = TItemState::TakenBack;
    s.articles[4].state = TItemState::Skipped;
    s.articles[4].note = QStringLiteral("seitdem an der Kasse geändert");
    s.takenBack.push_back({ServerClock(QDate(2027, 1, 1), QTime(8, 15)), QStringLiteral("Kasse2")});
    TReportContext c = context();
    // The stamp uses context()'s rates, so the page shows rates under the slots.
    s.stamp = {QStringLiteral("techniker"), c.slotRates};
    c.branchOffice = QStringLiteral("Kovantel");
    const QString pdf = path(QStringLiteral("sample.pdf"));
    ASSERT_TRUE(WritePdf(ReportOfSet(s, c), pdf).ok);
    int code = -1;
    // pdftoppm renders page 1 only, at 100 dpi, as PNG. -singlefile writes it as
    // report-first-page.png, without a page number in the name.
    RunProgram(QStringLiteral("pdftoppm"),
               {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
                QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                QDir(out).filePath(QStringLiteral("report-first-page"))},
               &code);
    EXPECT_EQ(code, 0);
}

// Who made a set and the rates its slots meant then go with the set's head (and a plan);
// sets written before that read as they did, without either.
TEST_F(Report, StampOfSetAndPlanIsReadBackAndOldSetsHaveNone)
{
    TJournal& journal = journalWithTakeBack();
    vat::TVatRateSlots rates{};
    rates[1] = {true, 19};
    rates[2] = {true, 7};
    // Slot 4 exists only in the stamp; the loop below checks all five slots.
    rates[4] = {true, 10.7};
    TChangeSet stamped = ArticleSet();
    stamped.id = QStringLiteral("20270102000000000-00d4");
    stamped.stamp = {QStringLiteral("Techniker Süd"), rates};
    ASSERT_TRUE(journal.Record(stamped, true));
    // A set that carries none gets the station's: what the module hands the journal.
    TChangeSet plain = ArticleSet();
    plain.id = QStringLiteral("20270103000000000-00e5");
    // A set with no stamp of its own gets the hook's stamp: user "kasse" and no rates. The hook is
    // cleared right after, so later records are not stamped.
    journal.StampOfNewSets = [] { return TSetStamp{QStringLiteral("kasse"), std::nullopt}; };
    ASSERT_TRUE(journal.Record(plain, true));
    journal.StampOfNewSets = nullptr;

    // A second journal reads everything back from the file. An empty notice means every line, the
    // stamped ones included, was read.
    TJournal again(directory(), Key);
    again.Load();
    EXPECT_TRUE(again.Notice().isEmpty()) << again.Notice().toStdString();
    const std::optional<TChangeSet> read = again.ReadSet(stamped.id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->stamp.user, QStringLiteral("Techniker Süd"));
    ASSERT_TRUE(read->stamp.slotRates);
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ((*read->stamp.slotRates)[n].Exists, rates[n].Exists) << n;
        EXPECT_EQ((*read->stamp.slotRates)[n].Rate, rates[n].Rate) << n;
    }
    EXPECT_EQ(read->articles.size(), stamped.articles.size());
    const std::optional<TChangeSet> asked = again.ReadSet(plain.id);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->stamp.user, QStringLiteral("kasse"));
    EXPECT_FALSE(asked->stamp.slotRates);
    // SetId was recorded before any stamp, so its stamp is empty and it still holds its five
    // articles.
    const std::optional<TChangeSet> old = again.ReadSet(SetId);
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->stamp.Empty());
    EXPECT_EQ(old->articles.size(), 5u);

    TPlanStore store(directory(), Key);
    TPlan plan;
    plan.id = QStringLiteral("20261230120000000-00c3");
    plan.due = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    plan.station = QStringLiteral("Kasse1");
    plan.stamp = stamped.stamp;
    plan.articles = {{410, QStringLiteral("Flammkuchen"), QStringLiteral("Speisen"), 1, 2, 2, 2}};
    ASSERT_TRUE(store.Save(plan));
    const std::vector<TPlan> plans = store.Plans();
    // The store's notice goes into the failure message when the plan does not read back.
    ASSERT_EQ(plans.size(), 1u) << store.Notice().toStdString();
    EXPECT_EQ(plans[0].stamp.user, plan.stamp.user);
    ASSERT_TRUE(plans[0].stamp.slotRates);
    EXPECT_EQ((*plans[0].stamp.slotRates)[4].Rate, rates[4].Rate);
}

class ReportCommand : public Report
{
protected:
    void SetUp() override
    {
        Report::SetUp();
        m_program = path(QStringLiteral("kovantel-mwst"));
        // The built program is copied into the temporary folder, and the ini is written beside the
        // copy.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KOVANTEL_PROGRAM), m_program));
        QFile ini(path(QStringLiteral("Kovantel.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // [Allgemein] names the branch Kovantel. Its [Filialen] line gives folder, server and
        // database file, so its key matches Key and the program reads the fixture's journal. Lines
        // end in "\r\n" and the text is written as Latin-1.
        ini.write(QStringLiteral("[Allgemein]\r\nDatenbank=Kovantel\r\n\r\n[Filialen]\r\nKovantel=%1/Daten;%2;%3\r\n")
                      .arg(m_dir.path(), Server, DbFile)
                      .toLatin1());
        // Set in this process, so every RunProgram call inherits it and the program finds the
        // journal under <temp>/state/kovantel-mwst.
        qputenv("XDG_STATE_HOME", m_dir.filePath(QStringLiteral("state")).toLocal8Bit());
    }
    // Prepends "--report" and returns only the exit code, or -1 when the program did not end
    // normally.
    int report(const QStringList& args, QString* err = nullptr)
    {
        int code = -1;
        RunProgram(m_program, QStringList{QStringLiteral("--report")} + args, &code, err);
        return code;
    }
    QString m_program;
};

TEST_F(ReportCommand, WritesTheLatestOrANamedSetAndFailsWithAMessageOnAnUnknownOne)
{
    QString err;
    // Before any journal exists, the program exits 1 with "keine Änderung".
    EXPECT_EQ(report({QStringLiteral("--out"), path(QStringLiteral("none.pdf"))}, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("keine Änderung"))) << err.toStdString();

    journalWithTakeBack();
    // "letzte" picks the newest set. The PDF must name it and the branch Kovantel from the ini.
    EXPECT_EQ(report({QStringLiteral("letzte"), QStringLiteral("--out"), path(QStringLiteral("a.pdf"))}), 0);
    const QString text = PdfText(path(QStringLiteral("a.pdf")));
    EXPECT_TRUE(text.contains(SetId));
    EXPECT_TRUE(text.contains(QStringLiteral("Kovantel")));

    EXPECT_EQ(report({GeneralId, QStringLiteral("--out"), path(QStringLiteral("g.csv"))}), 0);
    EXPECT_TRUE(Bytes(path(QStringLiteral("g.csv"))).contains("Mwst-Satz;1;"));

    // An unknown id exits 1, names the id on stderr and writes no file.
    EXPECT_EQ(report({QStringLiteral("20000101000000000-ffff"), QStringLiteral("--out"), path(QStringLiteral("x.csv"))},
                     &err),
              1);
    EXPECT_TRUE(err.contains(QStringLiteral("20000101000000000-ffff"))) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("x.csv"))));
    // Without --out, the exit code is 2 and stderr names the missing option.
    EXPECT_EQ(report({SetId}, &err), 2) << "no --out";
    EXPECT_TRUE(err.contains(QStringLiteral("--out"))) << err.toStdString();
}

// The format comes from the extension alone: a text file or a name without one used to
// become a PDF with exit code 0.
TEST_F(ReportCommand, RefusesAnOutputThatIsNeitherPdfNorCsv)
{
    journalWithTakeBack();
    for (const QString& name : {QStringLiteral("x.txt"), QStringLiteral("bericht"), QStringLiteral("x.pdf.bak")}) {
        QString err;
        // Each of these names gives exit 2 and leaves no file: a wrong extension, none at all, or
        // ".pdf" followed by another extension.
        EXPECT_EQ(report({SetId, QStringLiteral("--out"), path(name)}, &err), 2) << name.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral(".pdf")) && err.contains(QStringLiteral(".csv"))) << err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path(name))) << name.toStdString();
    }
    // The extension is matched without regard to case: "GROSS.CSV" is written as a CSV.
    EXPECT_EQ(report({GeneralId, QStringLiteral("--out"), path(QStringLiteral("GROSS.CSV"))}), 0);
    EXPECT_TRUE(Bytes(path(QStringLiteral("GROSS.CSV"))).contains("Mwst-Satz;1;"));
}

// In a chain each branch has its own journal: --filiale picks one, and the output names the
// branch that was read.
TEST_F(ReportCommand, ReadsTheBranchItIsToldAndSaysWhichInAChain)
{
    QFile ini(path(QStringLiteral("Kovantel.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A second branch, Nord, with its own database file. Its key differs from Key, so its journal
    // is a different, empty file.
    ini.write(QStringLiteral("[Allgemein]\r\nDatenbank=Kovantel\r\n\r\n[Filialen]\r\nKovantel=%1/Daten;%2;%3\r\n"
                             "Nord=%1/Daten;%2;/daten/nord.fdb\r\n")
                  .arg(m_dir.path(), Server, DbFile)
                  .toLatin1());
    ini.close();
    journalWithTakeBack();

    QString err;
    int code = -1;
    QString out = RunProgram(m_program,
                             {QStringLiteral("--report"), QStringLiteral("--out"), path(QStringLiteral("k.pdf"))},
                             &code, &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    // Without --filiale, the branch [Allgemein] names is used, and stdout says which.
    EXPECT_TRUE(out.contains(QStringLiteral("Filiale: Kovantel"))) << out.toStdString();

    // "nord" in lower case still finds Nord. Its journal holds no set, so the exit code is 1 and
    // no file is written.
    out = RunProgram(m_program,
                     {QStringLiteral("--report"), QStringLiteral("--filiale"), QStringLiteral("nord"),
                      QStringLiteral("--out"), path(QStringLiteral("n.pdf"))},
                     &code, &err);
    EXPECT_EQ(code, 1) << "Nord's journal is empty";
    EXPECT_TRUE(out.contains(QStringLiteral("Filiale: Nord"))) << out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("n.pdf"))));

    // The journal of the branch named, not the one [Allgemein] names.
    out = RunProgram(m_program, {QStringLiteral("--journal"), QStringLiteral("--filiale"), QStringLiteral("Kovantel")},
                     &code, &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(SetId)) << out.toStdString();
    out = RunProgram(m_program, {QStringLiteral("--journal"), QStringLiteral("--filiale"), QStringLiteral("Nord")},
                     &code, &err);
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_FALSE(out.contains(SetId)) << out.toStdString();

    // An unknown branch exits 2, and stderr lists the known ones as "Kovantel, Nord".
    RunProgram(m_program,
               {QStringLiteral("--report"), QStringLiteral("--filiale"), QStringLiteral("Süd"), QStringLiteral("--out"),
                path(QStringLiteral("s.pdf"))},
               &code, &err);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.contains(QStringLiteral("Süd")) && err.contains(QStringLiteral("Kovantel, Nord")))
        << err.toStdString();
}

// Without a database the command line names an article's slots by the rates the set
// recorded, and the head says who made it; an older set tells neither.
TEST_F(ReportCommand, NamesTheUserAndTheSlotsByTheRatesTheSetRecorded)
{
    TJournal& journal = journalWithTakeBack();
    TChangeSet stamped = ArticleSet();
    stamped.id = QStringLiteral("20270102000000000-00d4");
    vat::TVatRateSlots rates{};
    rates[0] = {true, 0};
    rates[1] = {true, 19};
    rates[2] = {true, 7};
    stamped.stamp = {QStringLiteral("techniker"), rates};
    // A stamped set recorded after the others, so the command has no database and only its stamp
    // can give the rates.
    ASSERT_TRUE(journal.Record(stamped, true));

    ASSERT_EQ(report({stamped.id, QStringLiteral("--out"), path(QStringLiteral("s.pdf"))}), 0);
    const QString text = PdfText(path(QStringLiteral("s.pdf")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Bearbeitet von +techniker"))))
        << text.toStdString();
    // The head lists the stamp's slots with their rates.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Sätze \\(Änderung\\) +Satz 0 = 0,00 %, Satz 1 = 19,00 %, Satz 2 = 7,00 %"))))
        << text.toStdString();
    // The row, and under its pairs the rates, column by column.
    const QRegularExpression row(QStringLiteral("^101 +Käsespätzle +Satz 1 → Satz 2 +Satz 2 → Satz 2\\s*\n"
                                                " +19,00 % → 7,00 % +7,00 % → 7,00 %\\s*$"),
                                 QRegularExpression::MultilineOption);
    EXPECT_TRUE(text.contains(row)) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("^300 +Gutschein +Satz 0 → Satz 2 +Satz 0 → Satz 2\\s*\n"
                                                                " +0,00 % → 7,00 % +0,00 % → 7,00 %"),
                                                 QRegularExpression::MultilineOption)))
        << text.toStdString();
    // The picture's bars are named by the rates as well.
    EXPECT_TRUE(text.contains(QStringLiteral("19,00 %"))) << text.toStdString();

    // The unstamped SetId shows no user and no "%" at all: without a database there are no rates
    // to show.
    ASSERT_EQ(report({SetId, QStringLiteral("--out"), path(QStringLiteral("old.pdf"))}), 0);
    const QString old = PdfText(path(QStringLiteral("old.pdf")));
    EXPECT_FALSE(old.contains(QStringLiteral("Bearbeitet von"))) << old.toStdString();
    EXPECT_FALSE(old.contains(QStringLiteral("%"))) << old.toStdString();
    EXPECT_TRUE(old.contains(QRegularExpression(QStringLiteral("^101 +Käsespätzle +Satz 1 → Satz 2 +Satz 2 → Satz 2\\s*$"),
                                                QRegularExpression::MultilineOption)))
        << old.toStdString();
}

// A set with a damaged line: "--report" writes what it can read, says on stderr that it is
// incomplete and exits 2; "--journal" exits 2 as well, also once a window has marked the
// line as told, and names only the damaged line.
TEST_F(ReportCommand, DamagedSetIsWrittenWithExitTwoAndItsLineNamed)
{
    journalWithTakeBack();
    m_journal.reset();
    const qint64 line =
        DamageLine(TJournal::FileNameFor(directory(), Key), QStringLiteral("ART\t%1\t206\t").arg(SetId).toUtf8());
    QString err;
    // The report is still written, with its Hinweis row, but the exit code is 2 and stderr says
    // why.
    EXPECT_EQ(report({SetId, QStringLiteral("--out"), path(QStringLiteral("d.csv"))}, &err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("Unvollständig: Zeile %1 ").arg(line))) << err.toStdString();
    EXPECT_TRUE(Bytes(path(QStringLiteral("d.csv"))).contains("Hinweis;"));
    // An undamaged set from the same journal still exits 0.
    EXPECT_EQ(report({GeneralId, QStringLiteral("--out"), path(QStringLiteral("g.csv"))}, &err), 0);

    // The second pass first lets a journal take the notice, as a window does. "--journal" must
    // still exit 2 and name the line on stderr.
    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked);
        if (marked) {
            TJournal window(directory(), Key);
            window.Load();
            ASSERT_FALSE(window.TakeNotice().isEmpty());
        }
        int code = -1;
        const QString out = RunProgram(m_program, {QStringLiteral("--journal")}, &code, &err);
        EXPECT_EQ(code, 2);
        EXPECT_TRUE(out.contains(QStringLiteral("  (beschädigt in Zeile %1)\n").arg(line))) << out.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("Zeile %1:").arg(line))) << err.toStdString();
    }
}

// A set its journal cut short is written, but with exit code 2 and why on stderr, as a damaged
// one is; "--journal" marks it and exits 0, as the journal itself is whole.
TEST_F(ReportCommand, CutShortSetIsWrittenWithExitTwoAndMarkedInTheListing)
{
    {
        // The journal lives in this block, so it is gone before the program runs.
        TJournal journal(directory(), Key);
        journal.Load();
        TChangeSet set = ArticleSet();
        // Eight articles are intended and five recorded, and the set is never closed.
        set.intended = 8;
        ASSERT_TRUE(journal.Record(set, true));
    }
    QString err;
    EXPECT_EQ(report({QStringLiteral("letzte"), QStringLiteral("--out"), path(QStringLiteral("c.pdf"))}, &err), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("Unvollständig: Die Änderung brach ab"))) << err.toStdString();
    int code = -1;
    const QString out = RunProgram(m_program, {QStringLiteral("--journal")}, &code, &err);
    // The journal file itself is whole, so the listing exits 0 and only marks the set.
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("  (unvollständig: abgebrochen, 5 von 8 Artikeln verzeichnet)\n")))
        << out.toStdString();
}

// Under C (a timer's environment) the command line writes German numbers too.
TEST_F(ReportCommand, NumbersAreGermanUnderTheCLocale)
{
    TJournal& journal = journalWithTakeBack();
    TChangeSet general = GeneralSet();
    general.id = QStringLiteral("20270102000000000-00d4");
    general.rateSlots[1].newRate = 10.7;
    ASSERT_TRUE(journal.Record(general, true));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LANG and LC_ALL are set for the child only; this process keeps its own locale.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    int code = -1;
    // No stderr is wanted, so nullptr is passed for it.
    const QString listing = RunProgram(m_program, {QStringLiteral("--journal")}, &code, nullptr, env);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(listing.contains(QStringLiteral("Mwst Satz 2: 7,00 % → 10,70 %"))) << listing.toStdString();
    RunProgram(m_program, {QStringLiteral("--report"), general.id, QStringLiteral("--out"), path(QStringLiteral("c.pdf"))},
               &code, nullptr, env);
    EXPECT_EQ(code, 0);
    const QString text = PdfText(path(QStringLiteral("c.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Mwst Satz 2: 7,00 % → 10,70 %"))) << text.toStdString();
}

TEST_F(ReportCommand, WritesAPlan)
{
    TPlanStore store(directory(), Key);
    TPlan plan;
    plan.id = QStringLiteral("20261230120000000-00c3");
    plan.due = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
    plan.kind = TPageKind::General;
    plan.station = QStringLiteral("Kasse1");
    // One slot, from 19 to 7.
    plan.rateSlots = {{1, 19, 7}};
    ASSERT_TRUE(store.Save(plan));
    // A plan id is accepted by "--report" like a set id.
    ASSERT_EQ(report({plan.id, QStringLiteral("--out"), path(QStringLiteral("p.pdf"))}), 0);
    const QString text = PdfText(path(QStringLiteral("p.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("vorgemerkt für 01.01.2027 00:00"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Mwst Satz 1: 19,00 % → 7,00 %"))) << text.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // A QApplication, not a core one, because the dialog test builds widgets.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Runs every TEST_F in the file, the one written below main included, since each registers
    // itself when the program starts.
    return RUN_ALL_TESTS();
}

// A change for a limited time and its return name each other: the set's report (PDF and CSV)
// names the planned return, the return's report the change it goes back to.
TEST_F(Report, ASetAndItsPlannedReturnNameEachOther)
{
    TJournal& journal = journalWithTakeBack();
    TPlan back;
    // A return plan pointing back to SetId through returnSets.
    back.id = QStringLiteral("20261231235900000-00d4");
    back.due = QDateTime(QDate(2027, 7, 1), QTime(0, 0), Qt::UTC);
    back.kind = TPageKind::Articles;
    back.station = QStringLiteral("Kasse1");
    back.isReturn = true;
    back.returnSets = {SetId};
    // The plan is passed in directly, without saving it to a store.
    const std::optional<TReport> report = LoadReport(journal, {back}, SetId, context());
    ASSERT_TRUE(report);
    // The set's report names when its return is planned.
    EXPECT_EQ(report->partner, QStringLiteral("Rückkehr am 01.07.2027 00:00 vorgemerkt"));
    const QString pdf = path(QStringLiteral("set.pdf"));
    ASSERT_TRUE(WritePdf(*report, pdf).ok);
    EXPECT_TRUE(PdfText(pdf).contains(QStringLiteral("Rückkehr am 01.07.2027 00:00 vorgemerkt")));
    const QString csv = path(QStringLiteral("set.csv"));
    ASSERT_TRUE(WriteCsv(*report, csv).ok);
    const std::vector<QStringList> rows = ParseCsv(Bytes(csv));
    ASSERT_GE(rows.size(), 2u);
    // In the CSV, the note is a full-width row right after the header, with kind "Befristet" and
    // the text in column 2.
    EXPECT_EQ(rows[1].value(0), QStringLiteral("Befristet"));
    EXPECT_EQ(rows[1].value(2), QStringLiteral("Rückkehr am 01.07.2027 00:00 vorgemerkt"));
    EXPECT_EQ(rows[1].size(), CsvHeader().size());

    const std::optional<TReport> ofReturn = LoadReport(journal, {back}, back.id, context());
    ASSERT_TRUE(ofReturn);
    // The return's report names the change it goes back to, by that set's time.
    EXPECT_EQ(ofReturn->partner, QStringLiteral("Rückkehr zur Änderung vom 01.01.2027 00:00"));
    // Without the plan, the set has no partner and the text is empty.
    EXPECT_TRUE(LoadReport(journal, {}, SetId, context())->partner.isEmpty());
}
