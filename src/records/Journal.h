#pragma once

// The journal of change sets: what each save wrote, kept in a file of the user's state
// directory so that a save can be taken back after the tool was closed. One journal per
// database. Plain file work only; the database side lives in the data module.

#include "records/JournalIndex.h"
#include "records/JournalTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QFile;

namespace records {

// A batch of articles written to the journal before its commit whose writer ended without
// telling how the commit went (a crash, a kill). Settled against the rows by the data module.
struct TPendingBatch
{
    QString setId;
    QString token;
    bool takeBack = false; // a take-back's batch; otherwise a save's, with its articles
    std::vector<TJournalArticle> articles;
    // The rates the slots had when the set was written, as its head recorded them (none for
    // a set of an earlier version): its protocol entries name these, whatever the slots
    // hold by the time the batch is settled.
    std::optional<vat::TVatRateSlots> slotRates;
};

class TLockedFile;

class TJournal
{
public:
    static constexpr int FormatVersion = 1;

    // $XDG_STATE_HOME (or ~/.local/state) with the tool's folder.
    static QString DefaultDirectory();
    // The file of the database `key` ("server:file") in `directory`.
    static QString FileNameFor(const QString& directory, const QString& key);
    static QString NewId();

    TJournal(const QString& directory, const QString& key);
    ~TJournal();

    // Reads the file. A foreign one, or one whose head line is damaged, is set aside
    // (renamed) and Notice() says so; a set with a damaged line is kept apart (not offered
    // for take-back) and Notice() names it once; a last line cut short by a crash is
    // dropped, as it never belonged to a finished write. `repair` false only reads: the
    // file stays as it is, whatever it holds. A journal only ever read (a listing, a report
    // on the command line) names every damaged line each time, as it shows them.
    void Load(bool repair = true);
    // What this object's reads found (and, repairing, did about it).
    const QString& Notice() const { return m_notice; }
    // Notice(), once, with what a run without a window (a timer's "--apply-due") found and
    // did to the file since the last window took it: set it aside, marked a damaged line. Such
    // a run could tell it only in its own log; the window that takes it next tells the user.
    QString TakeNotice();

    const QString& FileName() const { return m_fileName; }
    const QString& Key() const { return m_key; }
    // The sets the file holds now, without their items (read again where it grew).
    const std::vector<TSetSummary>& Sets();
    // A set with its items, read from the file; nothing when there is no such set.
    std::optional<TChangeSet> ReadSet(const QString& id);
    // The most recent intact set of that kind with something left to take back; nullptr if
    // none. Valid until the next call or record.
    const TChangeSet* LatestOpen(TPageKind kind);

    // Whether a record could be written now (the folder and file can be created and
    // appended to). Why not, in WriteFailure().
    bool CanWrite();

    // Records a set, or more items of it (each batch of a save adds its articles to the
    // set whose head the first batch wrote). Synced to disk before it returns. False when
    // it could not be written; WriteFailure() says why.
    bool Record(const TChangeSet& set, bool withHead);
    // Closes a set whose head named the articles meant (TChangeSet::intended): its pass
    // ended with all it wrote in the journal. A set never closed reads as cut short, so a
    // journal that failed needs to write nothing more to say so.
    bool CloseSet(const QString& setId);
    // The stamp a head gets whose set carries none: who works at this station and the
    // database's rates now. Asked when the head is written.
    std::function<TSetStamp()> StampOfNewSets;
    // Records a take-back: `set` holds only the items it concerns, each TakenBack or
    // Skipped (others are left out); `withHead` opens it with who and `when` (the database
    // server's clock, as the protocol goes; none given: this machine's). `asReturn`: the head
    // says it is the return of a change for a limited time.
    bool RecordTakeBack(const TChangeSet& set, const QString& station, bool withHead = true,
                        const QDateTime& when = {}, bool asReturn = false);
    const QString& WriteFailure() const { return m_writeFailure; }
    // The other connections recorded beside the head of every set written from now on that
    // names none of its own, until noted again (empty: none); a plan's run notes them
    // before its save writes the set.
    void NoteConnections(const std::vector<TJournalConnection>& connections, const QString& unknown = {})
    {
        m_connections = connections;
        m_connectionsUnknown = unknown;
    }

    // Between these two, records are written as a batch before its commit: they count once
    // EndBatch tells that the commit went through, and not at all when it did not. A crash
    // in between leaves them pending, for the next start to settle (ClaimPending).
    void BeginBatch();
    bool EndBatch(bool committed);
    enum class TBatchStep { Written, Committing };
    // Told after a batch's records are written and before its end is; for the crash trials.
    std::function<void(TBatchStep)> OnBatchStep;

    // Pending batches whose writer is gone, each claimed so that no other process settles
    // it at the same time. Settle records how the commit went: `notWritten` the articles the
    // rows show unwritten (a take-back's batch is always dropped: its items stay open and a
    // later take-back finds the rows as they are). Claims not settled go with ReleaseClaims.
    std::vector<TPendingBatch> ClaimPending();
    bool Settle(const TPendingBatch& batch, const std::vector<std::int32_t>& notWritten);
    void ReleaseClaims();

    // Every set the file holds now, in the file's order, each with its items as far as
    // they could be read. False when the file cannot be read.
    bool ForEachSet(const std::function<void(const TSetSummary&, const std::optional<TChangeSet>&)>& visit);

private:
    bool Append(const QByteArray& heads, const QByteArray& items = {}, const QString& setId = {});
    void Refresh();
    void ReadFrom(QFile& file, qint64 from, qint64 to);
    bool CheckHeader(QFile& file, qint64 size);
    void CutTornTail();
    static bool CutTornTail(TLockedFile& file, QString& failure);
    void MarkDamage();
    QString DamageNotice(const std::vector<TDamagedLine>& lines) const;
    QByteArray HeaderLine() const;
    QByteArray StampLine(const TChangeSet& set) const;
    void SetAside(const QString& why);
    // Keeps a notice of what a repairing read did to the file for TakeNotice, in the same
    // directory, so that it reaches the next window of whichever process.
    void KeepForWindow(const QString& notice);
    QString KeptNoticeFileName() const;
    std::optional<TChangeSet> ReadSet(QFile& file, const TSetSummary& summary);
    TSetStamp StampOf(const TSetSummary& summary) const;
    bool m_repair = true;
    bool m_repairs = false; // loaded once to repair: damage told before is not told again
    bool m_loaded = false;

    QString m_directory;
    QString m_key;
    QString m_fileName;
    TJournalIndex m_index;
    qint64 m_readTo = 0;  // bytes read, up to the end of the last whole line
    qint64 m_lines = 0;   // whole lines read
    quint64 m_device = 0; // the file read, to see it replaced
    quint64 m_inode = 0;
    std::size_t m_damageTold = 0; // of m_index.Damaged()
    QString m_blocked;            // why nothing may be appended (a foreign file left in place)
    std::optional<TChangeSet> m_latest;
    qint64 m_latestAt = -1; // m_readTo when m_latest was read
    QString m_notice;
    QString m_writeFailure;
    std::vector<TJournalConnection> m_connections;
    QString m_connectionsUnknown;

    bool m_inBatch = false;
    struct TBatchHold
    {
        QString setId;
        QString token;
        std::unique_ptr<TLockedFile> file; // holds the byte lock on its BATCH line
    };
    std::vector<TBatchHold> m_batches;
    std::map<QString, std::unique_ptr<TLockedFile>> m_claims; // by token
};

} // namespace records
