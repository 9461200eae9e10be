// The other connections a plan's run keeps beside its set: written with the head, read back
// with the set, shown by --journal, and no cause for the set to count as damaged.

#include "app/JournalText.h"
#include "records/Journal.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using records::TChangeSet;
using records::TJournal;
using records::TJournalConnection;

namespace {

TChangeSet GeneralSet(int slot)
{
    TChangeSet set;
    set.id = TJournal::NewId();
    set.time = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    set.station = QStringLiteral("Kasse1");
    set.kind = records::TPageKind::General;
    set.rateSlots.push_back({slot, 7, 9.5, {}, records::TItemState::Open, {}});
    return set;
}

} // namespace

// Noted connections go with every head written until noted again; a set that names its own
// keeps those; "not known" keeps its reason; a set after the note is cleared has none.
TEST(JournalConnections, NotedConnectionsGoWithTheHeadsAndComeBackWithTheSet)
{
    QTemporaryDir dir;
    const QDateTime since(QDate(2023, 12, 31), QTime(18, 2), Qt::UTC);
    {
        TJournal journal(dir.path(), QStringLiteral("key"));
        journal.Load(true);
        journal.NoteConnections({{QStringLiteral("Kasse3"), QStringLiteral("kasse\tneu.exe"), QStringLiteral("SYSDBA"), since},
                                 {QString(), QStringLiteral("kb.exe"), QStringLiteral("KB"), QDateTime()}});
        ASSERT_TRUE(journal.Record(GeneralSet(1), true));
        journal.NoteConnections({}, QStringLiteral("Keine Verbindung zur Datenbank."));
        ASSERT_TRUE(journal.Record(GeneralSet(2), true));
        journal.NoteConnections({});
        ASSERT_TRUE(journal.Record(GeneralSet(3), true));
    }
    TJournal journal(dir.path(), QStringLiteral("key"));
    journal.Load(true);
    EXPECT_TRUE(journal.Notice().isEmpty()) << journal.Notice().toStdString();
    ASSERT_EQ(journal.Sets().size(), 3u);
    std::vector<TChangeSet> sets;
    for (const auto& s : journal.Sets()) {
        EXPECT_FALSE(s.Damaged());
        EXPECT_TRUE(s.CanTakeBack());
        sets.push_back(*journal.ReadSet(s.id));
        EXPECT_EQ(sets.back().rateSlots.size(), 1u);
    }
    ASSERT_EQ(sets[0].connections.size(), 2u);
    EXPECT_EQ(sets[0].connections[0].from, QStringLiteral("Kasse3"));
    EXPECT_EQ(sets[0].connections[0].process, QStringLiteral("kasse\tneu.exe"));
    EXPECT_EQ(sets[0].connections[0].since, since);
    EXPECT_FALSE(sets[0].connections[1].since.isValid());
    EXPECT_TRUE(sets[0].connectionsUnknown.isEmpty());
    EXPECT_TRUE(sets[1].connections.empty());
    EXPECT_EQ(sets[1].connectionsUnknown, QStringLiteral("Keine Verbindung zur Datenbank."));
    EXPECT_TRUE(sets[2].connections.empty());
    EXPECT_TRUE(sets[2].connectionsUnknown.isEmpty());

    const QString text = app::DescribeJournal(journal);
    EXPECT_TRUE(text.contains(
        QStringLiteral("  Weitere Verbindung: Kasse3, kasse\tneu.exe, Benutzer SYSDBA, seit 31.12.2023 18:02\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  Weitere Verbindung: auf dem Server, kb.exe, Benutzer KB\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        QStringLiteral("  Weitere Verbindungen nicht feststellbar: Keine Verbindung zur Datenbank.\n")))
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Weitere Verbindung")), 3) << text.toStdString();
}
