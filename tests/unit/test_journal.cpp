// The journal file without a server: writes that fail part-way, two processes writing at
// once, a rename refused, damaged lines, and batches written before their commit.

#include "app/JournalText.h"
#include "records/Journal.h"
#include "records/PlanStore.h"
#include "records/RecordLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

using namespace records;

namespace {

const QString Key = QStringLiteral("127.0.0.1/3050:/data/kasse.fdb");
// Ids as the tool makes them.
const QString IdA = QStringLiteral("20261231230000000-000a");
const QString IdB = QStringLiteral("20261231230100000-000b");
const QString IdC = QStringLiteral("20261231230200000-000c");

class JournalFile : public ::testing::Test
{
protected:
    void TearDown() override { FileCalls() = {&::write, &::rename}; }

    QString dir() const { return m_dir.path() + QStringLiteral("/kovantel-mwst"); }
    QString fileName() const { return TJournal::FileNameFor(dir(), Key); }
    QByteArray bytes() const
    {
        QFile f(fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setBytes(const QByteArray& b) const
    {
        QFile f(fileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(b);
    }

    static TChangeSet articles(const QString& id, std::initializer_list<int> ids, TPageKind kind = TPageKind::Articles)
    {
        TChangeSet s;
        s.id = id;
        s.time = QDateTime(QDate(2026, 12, 31), QTime(23, 59), Qt::UTC);
        s.station = QStringLiteral("KASSE1");
        s.kind = kind;
        for (const int i : ids) {
            if (kind == TPageKind::General) {
                TJournalSlot slot;
                slot.slot = i;
                slot.oldRate = 19;
                slot.newRate = 7;
                slot.accounts.push_back({1600 + i, QStringLiteral("Erlöse %1").arg(i), 19});
                s.rateSlots.push_back(slot);
                continue;
            }
            TJournalArticle a;
            a.artikelid = i;
            a.artikelbezeichnung = QStringLiteral("Artikel\t%1").arg(i);
            a.warengruppe = QStringLiteral("Speisen");
            a.oldIh = 1;
            a.oldAh = 1;
            a.newIh = 0;
            a.newAh = 2;
            s.articles.push_back(a);
        }
        return s;
    }

    static QList<int> idsOf(const TChangeSet* s)
    {
        QList<int> out;
        if (s)
            for (const TJournalArticle& a : s->articles)
                out << a.artikelid;
        return out;
    }

    QTemporaryDir m_dir;
};

// How many bytes a write lets through before the disk is full; -1: no limit.
qint64 g_room = -1;

ssize_t FullDiskWrite(int fd, const void* data, size_t size)
{
    if (g_room == 0) {
        errno = ENOSPC;
        return -1;
    }
    const size_t n = g_room < 0 ? size : std::min<size_t>(size, static_cast<size_t>(g_room));
    const ssize_t written = ::write(fd, data, n);
    if (written > 0 && g_room > 0)
        g_room -= written;
    return written;
}

int RefusedRename(const char*, const char*)
{
    errno = EACCES;
    return -1;
}

} // namespace

// The table-driven checksum seals lines exactly as the files written so far are sealed.
TEST(RecordLines, ChecksumIsTheOneOfTheWrittenFiles)
{
    QByteArray data;
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(LineChecksum(data), qChecksum(data)) << i;
        data += static_cast<char>((i * 37 + 11) & 0xFF);
    }
}

// A full disk in the middle of a record gives the file back its length from before that
// record, never less: the earlier, synced records stay whole, the failure is told, and the
// next record goes on from there.
TEST_F(JournalFile, WriteFailingPartWayRestoresTheLengthBeforeIt)
{
    for (const qint64 room : {qint64(0), qint64(1), qint64(120), qint64(250)}) {
        SCOPED_TRACE(room);
        QDir(dir()).removeRecursively();
        {
            TJournal j(dir(), Key);
            j.Load();
            ASSERT_TRUE(j.Record(articles(QStringLiteral("A"), {1, 2}), true));
        }
        const QByteArray before = bytes();
        TJournal j(dir(), Key);
        j.Load();
        g_room = room;
        FileCalls().write = &FullDiskWrite;
        EXPECT_FALSE(j.Record(articles(QStringLiteral("B"), {3, 4, 5, 6, 7, 8}), true));
        EXPECT_TRUE(j.WriteFailure().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
            << j.WriteFailure().toStdString();
        EXPECT_EQ(bytes(), before);
        FileCalls().write = &::write;
        ASSERT_TRUE(j.Record(articles(QStringLiteral("C"), {9}), true));

        TJournal again(dir(), Key);
        again.Load();
        EXPECT_TRUE(again.Notice().isEmpty()) << again.Notice().toStdString();
        ASSERT_EQ(again.Sets().size(), 2u);
        EXPECT_EQ(again.Sets()[0].id, QStringLiteral("A"));
        EXPECT_EQ(again.Sets()[1].id, QStringLiteral("C"));
        EXPECT_EQ(idsOf(again.LatestOpen(TPageKind::Articles)), QList<int>{9});
    }
}

// The first record of a new file fails: nothing of its head is left behind to be taken as
// a damaged journal later.
TEST_F(JournalFile, FailedFirstRecordLeavesAnEmptyFile)
{
    TJournal j(dir(), Key);
    j.Load();
    g_room = 10;
    FileCalls().write = &FullDiskWrite;
    EXPECT_FALSE(j.Record(articles(QStringLiteral("A"), {1}), true));
    EXPECT_TRUE(bytes().isEmpty());
    FileCalls().write = &::write;
    ASSERT_TRUE(j.Record(articles(QStringLiteral("B"), {2}), true));
    TJournal again(dir(), Key);
    again.Load();
    EXPECT_TRUE(again.Notice().isEmpty()) << again.Notice().toStdString();
    EXPECT_EQ(idsOf(again.LatestOpen(TPageKind::Articles)), QList<int>{2});
}

// The window and a timer's run write into one journal at once: every record arrives whole.
TEST_F(JournalFile, TwoProcessesAppendingAtOnceLoseNoLine)
{
    constexpr int Writers = 3;
    constexpr int Records = 150;
    std::vector<pid_t> children;
    for (int w = 0; w < Writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TJournal j(dir(), Key);
            bool ok = true;
            for (int r = 0; r < Records; ++r) {
                // A head and its articles in two records, as the batches of a save write them.
                const QString id = QStringLiteral("w%1-%2").arg(w).arg(r);
                ok = j.Record(articles(id, {}), true) && ok;
                ok = j.Record(articles(id, {r * 10 + 1, r * 10 + 2, r * 10 + 3}), false) && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TJournal j(dir(), Key);
    j.Load();
    EXPECT_TRUE(j.Notice().isEmpty()) << j.Notice().toStdString();
    ASSERT_EQ(j.Sets().size(), std::size_t(Writers * Records));
    for (const TSetSummary& s : j.Sets()) {
        EXPECT_EQ(s.articles, 3) << s.id.toStdString();
        EXPECT_FALSE(s.Damaged());
    }
    EXPECT_EQ(bytes().count('\n'), 1 + Writers * Records * 4);
}

// A file that must be set aside but cannot be renamed is reported as such, stays where it
// is, and nothing is added to it.
TEST_F(JournalFile, RefusedRenameIsToldAndTheFileLeftAlone)
{
    ASSERT_TRUE(QDir().mkpath(dir()));
    const QByteArray foreign = SealedLine({QStringLiteral("KOVANTEL-MWST-JOURNAL"), QStringLiteral("1"),
                                           QStringLiteral("10.9.9.9:/andere.fdb")});
    setBytes(foreign);
    FileCalls().rename = &RefusedRename;
    TJournal j(dir(), Key);
    j.Load();
    EXPECT_TRUE(j.Notice().contains(QStringLiteral("konnte nicht beiseitegelegt werden"))) << j.Notice().toStdString();
    EXPECT_FALSE(j.Notice().contains(QStringLiteral("wurde beiseitegelegt")));
    EXPECT_FALSE(j.CanWrite());
    EXPECT_FALSE(j.Record(articles(QStringLiteral("A"), {1}), true));
    EXPECT_FALSE(j.WriteFailure().isEmpty());
    EXPECT_EQ(bytes(), foreign);

    FileCalls().rename = &::rename;
    TJournal later(dir(), Key);
    later.Load();
    EXPECT_TRUE(later.Notice().contains(QStringLiteral("wurde beiseitegelegt"))) << later.Notice().toStdString();
    EXPECT_TRUE(later.Record(articles(QStringLiteral("A"), {1}), true));
}

// One damaged line costs only the set it belongs to: every intact set is kept and offered,
// the damaged one is named once and never offered.
TEST_F(JournalFile, DamagedLineCostsOnlyItsSet)
{
    struct Case
    {
        const char* name;
        const char* line; // the start of the line to damage
        QList<int> latestArticles;
        bool generalOffered;
        const char* named; // in the notice
        bool setKnown;     // its head intact: the set is listed, marked damaged
    };
    const std::vector<Case> cases{
        {"old taken-back article", "ART\t20261231230000000-000a\t1\t", {3, 4}, true, "000a)", true},
        {"newest article set", "ART\t20261231230100000-000b\t4\t", {}, true, "000b)", true},
        {"head of the newest set", "SET\t20261231230100000-000b\t", {}, true, "Änderung 20261231230100000-000b", false},
        {"general set's account", "KONTO\t20261231230200000-000c\t", {3, 4}, false, "000c)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        {
            TJournal j(dir(), Key);
            TChangeSet a = articles(IdA, {1, 2});
            ASSERT_TRUE(j.Record(a, true));
            for (TJournalArticle& x : a.articles)
                x.state = TItemState::TakenBack;
            ASSERT_TRUE(j.RecordTakeBack(a, QStringLiteral("KASSE2")));
            ASSERT_TRUE(j.Record(articles(IdC, {1}, TPageKind::General), true));
            ASSERT_TRUE(j.Record(articles(IdB, {3, 4}), true));
        }
        QByteArray content = bytes();
        const qsizetype at = content.indexOf(c.line);
        ASSERT_GE(at, 0);
        const qsizetype eol = content.indexOf('\n', at);
        content[eol - 6] = content[eol - 6] == 'x' ? 'y' : 'x'; // a character of its last field
        setBytes(content);

        TJournal j(dir(), Key);
        j.Load();
        EXPECT_TRUE(j.Notice().contains(QString::fromUtf8(c.named))) << j.Notice().toStdString();
        EXPECT_EQ(idsOf(j.LatestOpen(TPageKind::Articles)), c.latestArticles);
        EXPECT_EQ(j.LatestOpen(TPageKind::General) != nullptr, c.generalOffered);
        EXPECT_TRUE(QDir(dir()).entryList({QStringLiteral("*.beschaedigt-*")}, QDir::Files).isEmpty());

        // Told once; the journal goes on.
        TJournal again(dir(), Key);
        again.Load();
        EXPECT_TRUE(again.Notice().isEmpty()) << again.Notice().toStdString();
        EXPECT_TRUE(again.Record(articles(QStringLiteral("D"), {7}), true));
        EXPECT_EQ(idsOf(again.LatestOpen(TPageKind::Articles)), QList<int>{7});
        EXPECT_EQ(app::DescribeJournal(again).contains(QStringLiteral("beschädigt in Zeile")), c.setKnown);
    }
}

// A taken-back article whose own line is damaged: its BACK line is whole and is not named,
// only the damaged line is; a reader that only reads names it every time.
TEST_F(JournalFile, OnlyTheDamagedLineIsNamed)
{
    {
        TJournal j(dir(), Key);
        TChangeSet a = articles(IdA, {1, 2});
        ASSERT_TRUE(j.Record(a, true));
        for (TJournalArticle& x : a.articles)
            x.state = TItemState::TakenBack;
        ASSERT_TRUE(j.RecordTakeBack(a, QStringLiteral("KASSE2")));
    }
    QByteArray content = bytes();
    const qsizetype at = content.indexOf(QStringLiteral("ART\t%1\t1\t").arg(IdA).toUtf8());
    ASSERT_GE(at, 0);
    const qint64 line = content.left(at).count('\n') + 1;
    const qsizetype eol = content.indexOf('\n', at);
    content[eol - 6] = content[eol - 6] == 'x' ? 'y' : 'x';
    setBytes(content);

    for (const bool repair : {true, false, false}) {
        TJournal j(dir(), Key);
        j.Load(repair);
        ASSERT_EQ(j.Sets().size(), 1u);
        EXPECT_EQ(j.Sets()[0].damagedLines, std::vector<qint64>{line});
        EXPECT_EQ(j.Sets()[0].takenBack, 1);
        // Told once to the window; each time to a reader that only reads.
        EXPECT_EQ(j.Notice().contains(QStringLiteral("Zeile %1:").arg(line)), true) << repair;
        EXPECT_TRUE(app::DescribeJournal(j).contains(QStringLiteral("  (beschädigt in Zeile %1)\n").arg(line)));
    }
    TJournal window(dir(), Key);
    window.Load();
    EXPECT_TRUE(window.Notice().isEmpty()) << window.Notice().toStdString();
}

// What a timer's run did to the journal (set it aside, marked a damaged line) it can only
// tell in its log: it is kept for the next window, which tells it once, as does a window
// that did it itself, once.
TEST_F(JournalFile, WhatARunWithoutAWindowDidIsToldOnceByTheNextWindow)
{
    ASSERT_TRUE(QDir().mkpath(dir()));
    setBytes(SealedLine({QStringLiteral("KOVANTEL-MWST-JOURNAL"), QStringLiteral("9"), Key}));
    {
        TJournal timer(dir(), Key);
        timer.Load();
        EXPECT_TRUE(timer.Notice().contains(QStringLiteral("unbekannten Format (Version 9)"))) << timer.Notice().toStdString();
        ASSERT_TRUE(timer.Record(articles(IdA, {1}), true));
    }
    // A reader that only reads leaves it for the window.
    {
        TJournal reader(dir(), Key);
        reader.Load(false);
        EXPECT_TRUE(reader.Notice().isEmpty());
    }
    TJournal window(dir(), Key);
    window.Load();
    EXPECT_TRUE(window.Notice().isEmpty()) << window.Notice().toStdString();
    const QString told = window.TakeNotice();
    EXPECT_TRUE(told.contains(QStringLiteral("unbekannten Format (Version 9)"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("beiseitegelegt")));
    EXPECT_TRUE(window.TakeNotice().isEmpty());
    TJournal next(dir(), Key);
    next.Load();
    EXPECT_TRUE(next.TakeNotice().isEmpty());

    // The window that sets it aside itself tells it once, not twice.
    setBytes(SealedLine({QStringLiteral("KOVANTEL-MWST-JOURNAL"), QStringLiteral("9"), Key}));
    TJournal itself(dir(), Key);
    itself.Load();
    const QString own = itself.TakeNotice();
    EXPECT_EQ(own.count(QStringLiteral("beiseitegelegt")), 1) << own.toStdString();
    TJournal after(dir(), Key);
    after.Load();
    EXPECT_TRUE(after.TakeNotice().isEmpty());
}

// A batch is written before its commit and counts only once its commit is told; a batch
// whose writer died in between is left alone while the writer lives and then settled by
// whoever finds it.
TEST_F(JournalFile, BatchCountsOnceItsCommitIsTold)
{
    TJournal writer(dir(), Key);
    TJournal reader(dir(), Key);
    writer.BeginBatch();
    ASSERT_TRUE(writer.Record(articles(QStringLiteral("A"), {1, 2, 3}), true));
    EXPECT_EQ(reader.LatestOpen(TPageKind::Articles), nullptr);
    EXPECT_TRUE(reader.ClaimPending().empty()); // its writer lives
    ASSERT_TRUE(writer.EndBatch(true));
    EXPECT_EQ(idsOf(reader.LatestOpen(TPageKind::Articles)), (QList<int>{1, 2, 3}));

    writer.BeginBatch();
    ASSERT_TRUE(writer.Record(articles(QStringLiteral("A"), {4}), false));
    ASSERT_TRUE(writer.EndBatch(false)); // the commit failed
    EXPECT_EQ(idsOf(reader.LatestOpen(TPageKind::Articles)), (QList<int>{1, 2, 3}));

    // Killed between the batch's commit and its record.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TJournal dying(dir(), Key);
        dying.BeginBatch();
        const bool ok = dying.Record(articles(QStringLiteral("B"), {5, 6, 7}), true);
        TChangeSet back = articles(QStringLiteral("A"), {1});
        back.articles.front().state = TItemState::TakenBack;
        dying.BeginBatch();
        const bool ok2 = dying.RecordTakeBack(back, QStringLiteral("KASSE2"));
        ::_exit(ok && ok2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(idsOf(reader.LatestOpen(TPageKind::Articles)), (QList<int>{1, 2, 3}));
    std::vector<TPendingBatch> pending = reader.ClaimPending();
    ASSERT_EQ(pending.size(), 2u);
    TJournal other(dir(), Key);
    EXPECT_TRUE(other.ClaimPending().empty()); // claimed by the reader
    for (const TPendingBatch& b : pending) {
        if (b.takeBack) {
            EXPECT_TRUE(reader.Settle(b, {}));
            continue;
        }
        ASSERT_EQ(b.articles.size(), 3u);
        EXPECT_EQ(b.articles[1].artikelbezeichnung, QStringLiteral("Artikel\t6"));
        EXPECT_TRUE(reader.Settle(b, {6})); // the rows show 6 unwritten
    }
    EXPECT_EQ(idsOf(reader.LatestOpen(TPageKind::Articles)), (QList<int>{5, 7}));
    TJournal fresh(dir(), Key);
    fresh.Load();
    EXPECT_TRUE(fresh.Notice().isEmpty()) << fresh.Notice().toStdString();
    EXPECT_TRUE(fresh.ClaimPending().empty());
    const auto a = fresh.ReadSet(QStringLiteral("A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->articles.front().state, TItemState::Open); // the take-back's batch was dropped
}

// A change of one side keeps the other side unnamed, in the file and read back, whether read
// whole, from the index, or from a batch a crash left pending; a line of a file written
// before one side could be changed alone (a number on both sides) still reads as both.
TEST_F(JournalFile, OneSideChangeReadsBackAndAnOldLineMeansBothSides)
{
    TChangeSet oneSide = articles(IdA, {1, 2});
    oneSide.articles[0].newAh.reset();
    oneSide.articles[1].newIh.reset();
    oneSide.articles[1].newAh = 4;
    {
        TJournal writer(dir(), Key);
        ASSERT_TRUE(writer.Record(oneSide, true)) << writer.WriteFailure().toStdString();
        writer.BeginBatch();
        TChangeSet pending = articles(IdB, {3});
        pending.articles[0].newIh.reset();
        // Gone without telling its commit: the batch is left pending for the next reader.
        ASSERT_TRUE(writer.Record(pending, true));
    }
    // As an earlier version wrote it: numbers on both sides.
    QByteArray old = bytes();
    old += SealedLine({QStringLiteral("SET"), IdC, QStringLiteral("2026-12-31T23:02:00.000Z"),
                       QStringLiteral("KASSE1"), QStringLiteral("ARTIKEL")});
    old += SealedLine({QStringLiteral("ART"), IdC, QStringLiteral("5"), QStringLiteral("-"), QStringLiteral("1"),
                       QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("Speisen"), QStringLiteral("Alt")});
    setBytes(old);
    EXPECT_TRUE(bytes().contains("\t0\t=\tSpeisen\t")) << bytes().toStdString();

    struct Expected
    {
        QString set;
        int id;
        std::optional<std::int32_t> newIh, newAh;
    };
    TJournal reader(dir(), Key);
    reader.Load();
    EXPECT_TRUE(reader.Notice().isEmpty()) << reader.Notice().toStdString();
    std::vector<TJournalArticle> read;
    for (const QString& id : {IdA, IdC}) {
        const auto set = reader.ReadSet(id);
        ASSERT_TRUE(set) << id.toStdString();
        read.insert(read.end(), set->articles.begin(), set->articles.end());
    }
    const std::vector<TPendingBatch> pending = reader.ClaimPending();
    ASSERT_EQ(pending.size(), 1u);
    read.insert(read.end(), pending.front().articles.begin(), pending.front().articles.end());
    const std::vector<Expected> expected{
        {IdA, 1, 0, std::nullopt}, {IdA, 2, std::nullopt, 4}, {IdC, 5, 0, 2}, {IdB, 3, std::nullopt, 2}};
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(read[i].artikelid, expected[i].id) << i;
        EXPECT_EQ(read[i].newIh, expected[i].newIh) << i;
        EXPECT_EQ(read[i].newAh, expected[i].newAh) << i;
    }
    EXPECT_EQ(read[2].oldIh, std::nullopt);
    EXPECT_EQ(read[2].artikelbezeichnung, QStringLiteral("Alt"));
    // As a person reads it: the side left alone says so.
    EXPECT_TRUE(app::DescribeJournal(reader).contains(QStringLiteral("Satz 1/1 → 0/unverändert")));
}

// A set whose head names the articles meant is whole only once its close is written: a pass
// the journal stopped, or whose close the full disk refused, leaves it reading "unvollständig"
// in the listing, whatever process reads it. A set of an earlier version has no count and
// nothing to close, and reads whole.
TEST_F(JournalFile, ASetIsCutShortUntilItsCloseIsWritten)
{
    struct Case
    {
        const char* what;
        int intended;
        bool close;
        bool diskFullAtClose;
        bool cutShort;
    } cases[] = {
        {"closed", 5, true, false, false},
        {"never closed", 5, false, false, true},
        {"close refused", 5, true, true, true},
        {"earlier version", -1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(dir()).removeRecursively();
        {
            TJournal writer(dir(), Key);
            writer.Load();
            TChangeSet set = articles(IdA, {1, 2});
            set.intended = c.intended;
            writer.BeginBatch();
            ASSERT_TRUE(writer.Record(set, true));
            ASSERT_TRUE(writer.EndBatch(true));
            writer.BeginBatch();
            ASSERT_TRUE(writer.Record(articles(IdA, {3}), false));
            ASSERT_TRUE(writer.EndBatch(true));
            if (c.close) {
                g_room = c.diskFullAtClose ? 0 : -1;
                FileCalls().write = &FullDiskWrite;
                EXPECT_EQ(writer.CloseSet(IdA), !c.diskFullAtClose);
                FileCalls().write = &::write;
            }
            ASSERT_TRUE(writer.Record(articles(IdB, {9}), true)); // a later set, whole
        }
        TJournal reader(dir(), Key);
        reader.Load(false);
        EXPECT_TRUE(reader.Notice().isEmpty()) << reader.Notice().toStdString();
        ASSERT_EQ(reader.Sets().size(), 2u);
        const TSetSummary& a = reader.Sets()[0];
        EXPECT_EQ(a.articles, 3);
        EXPECT_EQ(a.CutShort(), c.cutShort);
        EXPECT_FALSE(reader.Sets()[1].CutShort());
        // Cut short or not, what it holds can be taken back.
        EXPECT_TRUE(a.CanTakeBack());
        const QString listing = app::DescribeJournal(reader);
        EXPECT_EQ(listing.contains(QStringLiteral("  (unvollständig: abgebrochen, 3 von 5 Artikeln verzeichnet)\n")),
                  c.cutShort)
            << listing.toStdString();
        EXPECT_EQ(listing.count(QStringLiteral("unvollständig")), c.cutShort ? 1 : 0);
    }
}

// A set whose return is planned says so in the listing, with the return's minute; the other
// sets and a return of another set do not.
TEST_F(JournalFile, ASetWithAPlannedReturnSaysWhenInTheListing)
{
    TJournal journal(dir(), Key);
    ASSERT_TRUE(journal.Record(articles(IdA, {1, 2}), true)) << journal.WriteFailure().toStdString();
    ASSERT_TRUE(journal.Record(articles(IdB, {1}, TPageKind::General), true));
    TPlan back;
    back.id = QStringLiteral("20261231230500000-00ff");
    back.due = QDateTime(QDate(2027, 7, 1), QTime(0, 0), Qt::UTC);
    back.isReturn = true;
    back.returnSets = {IdB, QStringLiteral("20250101000000000-0001")};
    const QString listing = app::DescribeJournal(journal, {back});
    const qsizetype b = listing.indexOf(IdB);
    ASSERT_GE(b, 0) << listing.toStdString();
    EXPECT_EQ(listing.count(QStringLiteral("Rückkehr am")), 1) << listing.toStdString();
    const qsizetype mark = listing.indexOf(QStringLiteral("  Rückkehr am 01.07.2027 00:00 vorgemerkt\n"));
    EXPECT_GT(mark, b) << listing.toStdString();
    EXPECT_LT(mark, listing.indexOf(QStringLiteral("Mwst Satz 1"), b)) << listing.toStdString();
    EXPECT_FALSE(app::DescribeJournal(journal).contains(QStringLiteral("Rückkehr")));
}

// A return is a take-back whose head says so: read back as such after a restart and named
// with its change's day in the listing; a plain take-back stays as earlier versions wrote it.
TEST_F(JournalFile, AReturnIsToldApartFromATakeBack)
{
    {
        TJournal j(dir(), Key);
        TChangeSet a = articles(IdA, {1});
        TChangeSet b = articles(IdB, {2});
        ASSERT_TRUE(j.Record(a, true));
        ASSERT_TRUE(j.Record(b, true));
        a.articles[0].state = TItemState::TakenBack;
        b.articles[0].state = TItemState::TakenBack;
        const QDateTime at(QDate(2027, 1, 1), QTime(0, 0, 4), Qt::UTC);
        ASSERT_TRUE(j.RecordTakeBack(a, QStringLiteral("KASSE2"), true, at, true));
        ASSERT_TRUE(j.RecordTakeBack(b, QStringLiteral("KASSE2"), true, at));
    }
    EXPECT_EQ(bytes().count("RUECKKEHR"), 1);
    TJournal j(dir(), Key);
    j.Load(false);
    ASSERT_EQ(j.Sets().size(), 2u);
    EXPECT_TRUE(j.Notice().isEmpty()) << j.Notice().toStdString();
    ASSERT_EQ(j.Sets()[0].takenBackBy.size(), 1u);
    EXPECT_TRUE(j.Sets()[0].takenBackBy[0].isReturn);
    ASSERT_EQ(j.Sets()[1].takenBackBy.size(), 1u);
    EXPECT_FALSE(j.Sets()[1].takenBackBy[0].isReturn);
    const QString listing = app::DescribeJournal(j);
    const QDateTime made(QDate(2026, 12, 31), QTime(23, 59), Qt::UTC);
    const QString returned = QStringLiteral("  Rückkehr zu Satz vom %1 ausgeführt am %2 von Station KASSE2\n")
                                 .arg(made.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")),
                                      QDateTime(QDate(2027, 1, 1), QTime(0, 0, 4), Qt::UTC)
                                          .toLocalTime()
                                          .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    EXPECT_EQ(listing.count(returned), 1) << listing.toStdString();
    EXPECT_EQ(listing.count(QStringLiteral("  rückgängig gemacht am")), 1) << listing.toStdString();
    EXPECT_LT(listing.indexOf(returned), listing.indexOf(IdB));
}
