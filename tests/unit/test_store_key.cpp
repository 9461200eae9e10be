/*
 * Checks how the journal and plan files kept under one database key are taken over by another key.
 * Files are named by a hash of the key, AdoptStoreFiles moves the journal and plans of an old
 * spelling under the new identity, and a key file remembers which identity a spelling maps to.
 * StateDir writes one change set and one plan under a key into a temporary directory and reads
 * them back, and its readers fail the test on any notice. The tests cover a first move, a repeat,
 * an existing journal under the new key, a file that names another database, and a blocked copy.
 */
#include "records/Journal.h"
#include "records/PlanStore.h"
#include "records/StoreKey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using records::TChangeSet;
using records::TJournal;
using records::TPlan;
using records::TPlanStore;

namespace {

// A connection spelling and a database identity; the files kept under the spelling are to be moved
// under the identity.
const QString Spelling = QStringLiteral("localhost/5302:/srv/kovantel.fdb");
const QString Identity = QStringLiteral("/srv/kovantel.fdb@2024-03-01 08:15:00.1230");

// A state directory with a journal of one set and one pending plan, both kept under `key`
// as the tool writes them.
struct StateDir
{
    // The slot argument lets the contents of two keys be told apart after a move.
    void keep(const QString& key, int slot = 1)
    {
        TChangeSet set;
        set.id = TJournal::NewId();
        set.time = QDateTime(QDate(2024, 3, 1), QTime(8, 20), Qt::UTC);
        set.station = QStringLiteral("KASSE2");
        set.kind = records::TPageKind::General;
        set.rateSlots.push_back({slot, 19, 7, {}, records::TItemState::Open, {}});
        TJournal journal(dir.path(), key);
        journal.Load();
        ASSERT_TRUE(journal.Record(set, true)) << journal.WriteFailure().toStdString();

        TPlan plan;
        plan.id = TPlanStore::NewId();
        plan.due = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC);
        plan.kind = records::TPageKind::General;
        plan.station = QStringLiteral("KASSE2");
        plan.rateSlots.push_back({slot, 19, 7});
        TPlanStore plans(dir.path(), key);
        ASSERT_TRUE(plans.Save(plan)) << plans.WriteFailure().toStdString();
    }
    std::size_t sets(const QString& key)
    {
        TJournal journal(dir.path(), key);
        journal.Load(false);
        // Any notice from reading the journal counts as a test failure.
        EXPECT_TRUE(journal.Notice().isEmpty()) << journal.Notice().toStdString();
        return journal.Sets().size();
    }
    std::vector<TPlan> plans(const QString& key)
    {
        TPlanStore store(dir.path(), key);
        auto all = store.Plans();
        EXPECT_TRUE(store.Notice().isEmpty()) << store.Notice().toStdString();
        return all;
    }
    // Lists file names only, sorted by name, so two listings compare equal when nothing was added,
    // removed or renamed.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
};

TEST(StoreKey, NamesFilesAsTheJournalDoes)
{
    // A journal file is named journal-, then the hash of its key, then .txt, inside the given
    // directory.
    EXPECT_EQ(TJournal::FileNameFor(QStringLiteral("/d"), Identity),
              QStringLiteral("/d/journal-") + records::StoreKeyHash(Identity) + QStringLiteral(".txt"));
}

TEST(StoreKey, FilesUnderTheOldKeyAreTakenOverWhole)
{
    StateDir state;
    state.keep(Spelling);

    QString failure;
    // failure receives the reason if the move does not succeed.
    ASSERT_TRUE(records::AdoptStoreFiles(state.dir.path(), Spelling, Identity, &failure)) << failure.toStdString();

    EXPECT_EQ(state.sets(Identity), 1u);
    const auto plans = state.plans(Identity);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans.front().rateSlots.size(), 1u);
    // No file is left that is named by the old key's hash.
    for (const QString& name : state.files())
        EXPECT_FALSE(name.contains(records::StoreKeyHash(Spelling))) << name.toStdString();
    EXPECT_EQ(state.sets(Spelling), 0u);
    // Done once: a second start finds nothing left to move.
    EXPECT_TRUE(records::AdoptStoreFiles(state.dir.path(), Spelling, Identity));
    EXPECT_EQ(state.sets(Identity), 1u);
}

// A journal under the new key is never replaced by an old spelling's; plans, one file
// each, join those kept there.
TEST(StoreKey, TheNewKeysJournalStaysAndPlansJoinIt)
{
    StateDir state;
    state.keep(Identity, 1);
    state.keep(Spelling, 2);
    const QString oldJournal = TJournal::FileNameFor(state.dir.path(), Spelling);

    EXPECT_TRUE(records::AdoptStoreFiles(state.dir.path(), Spelling, Identity));

    // The old journal stays in place and is not merged, because the new key has its own journal,
    // whose set is slot 1.
    EXPECT_TRUE(QFile::exists(oldJournal));
    TJournal journal(state.dir.path(), Identity);
    journal.Load(false);
    ASSERT_EQ(journal.Sets().size(), 1u);
    const std::optional<TChangeSet> set = journal.ReadSet(journal.Sets().front().id);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->rateSlots.front().slot, 1);
    EXPECT_EQ(state.plans(Identity).size(), 2u);
    EXPECT_TRUE(state.plans(Spelling).empty());
}

// A file under the old name whose first line names another database is not ours to move.
TEST(StoreKey, AFileOfAnotherKeyStaysWhereItIs)
{
    StateDir state;
    state.keep(QStringLiteral("filiale2/3050:/srv/kovantel.fdb"));
    const QString foreign = TJournal::FileNameFor(state.dir.path(), QStringLiteral("filiale2/3050:/srv/kovantel.fdb"));
    const QString underOldName = TJournal::FileNameFor(state.dir.path(), Spelling);
    // The foreign journal now sits under the old spelling's file name, while its content still
    // names the other database.
    ASSERT_TRUE(QFile::rename(foreign, underOldName));

    EXPECT_TRUE(records::AdoptStoreFiles(state.dir.path(), Spelling, Identity));

    EXPECT_TRUE(QFile::exists(underOldName));
    EXPECT_FALSE(QFile::exists(TJournal::FileNameFor(state.dir.path(), Identity)));
}

// The journal's copy cannot be made (its place is taken): nothing moves, the plans stay
// with the journal, and the next try takes both over.
TEST(StoreKey, WhileTheJournalCannotMoveNothingMoves)
{
    StateDir state;
    state.keep(Spelling);
    const QStringList before = state.files();
    // A directory placed at the path of the journal's temporary copy, which is the journal name
    // plus ".neu-" and the process id, makes the copy fail.
    const QString blocked =
        TJournal::FileNameFor(state.dir.path(), Identity) + QStringLiteral(".neu-") + QString::number(::getpid());
    ASSERT_TRUE(QDir().mkdir(blocked));

    QString failure;
    EXPECT_FALSE(records::AdoptStoreFiles(state.dir.path(), Spelling, Identity, &failure));

    EXPECT_FALSE(failure.isEmpty());
    // A failed move leaves the file listing exactly as it was.
    EXPECT_EQ(state.files(), before);
    EXPECT_EQ(state.sets(Spelling), 1u);
    EXPECT_EQ(state.plans(Spelling).size(), 1u);

    ASSERT_TRUE(QDir().rmdir(blocked));
    EXPECT_TRUE(records::AdoptStoreFiles(state.dir.path(), Spelling, Identity, &failure)) << failure.toStdString();
    EXPECT_EQ(state.sets(Identity), 1u);
    EXPECT_EQ(state.plans(Identity).size(), 1u);
}

TEST(StoreKey, KeyFileMapsTheSpellingToTheKey)
{
    QTemporaryDir dir;
    const QString inside = dir.path() + QStringLiteral("/kovantel-mwst");
    // With no key file yet, the spelling maps to itself.
    EXPECT_EQ(records::RememberedStoreKey(inside, Spelling), Spelling) << "nothing noted yet";

    ASSERT_TRUE(records::RememberStoreKey(inside, Spelling, Identity));

    EXPECT_EQ(records::RememberedStoreKey(inside, Spelling), Identity);
    // A different spelling has no entry and maps to itself, even when it points at the same
    // database path.
    EXPECT_EQ(records::RememberedStoreKey(inside, QStringLiteral("127.0.0.1/5302:/srv/kovantel.fdb")),
              QStringLiteral("127.0.0.1/5302:/srv/kovantel.fdb"));
}

} // namespace
