#pragma once

// The journal of change sets: what each save wrote, kept in a file of the user's state
// directory so that a save can be taken back after the tool was closed. One journal per
// database. Plain file work only; the database side lives in the data module.

#include "vat/VatTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace records {

enum class TPageKind : int { General, Articles };

// Where an item of a change set stands.
enum class TItemState {
    Open,      // as the save left it: can still be taken back
    TakenBack, // restored
    Skipped,   // not restored, for good (changed since, deleted); `note` says why
};

struct TJournalArticle
{
    std::int32_t artikelid = 0;
    QString artikelbezeichnung;
    QString warengruppe;
    vat::TSlotNumber oldIh;
    vat::TSlotNumber oldAh;
    std::int32_t newIh = 0;
    std::int32_t newAh = 0;
    TItemState state = TItemState::Open;
    QString note;
};

// A cash-book account that followed its slot, with the rate it carried before.
struct TJournalAccount
{
    std::int32_t kontonr = 0;
    QString kontobezeichnung;
    double oldRate = 0;
};

struct TJournalSlot
{
    int slot = 0;
    double oldRate = 0;
    double newRate = 0;
    std::vector<TJournalAccount> accounts;
    TItemState state = TItemState::Open;
    QString note;
};

struct TChangeSet
{
    QString id;
    QDateTime time; // UTC
    QString station;
    TPageKind kind = TPageKind::Articles;
    std::vector<TJournalArticle> articles;
    std::vector<TJournalSlot> rateSlots;
    // Each time someone took (part of) it back.
    struct TTakeBack
    {
        QDateTime time;
        QString station;
    };
    std::vector<TTakeBack> takenBack;

    // Something of it can still be taken back.
    bool HasOpenItems() const;
};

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

    // Reads the file. A damaged or foreign one is set aside (renamed) and Notice() says so;
    // a last line cut short by a crash is dropped, as it never belonged to a finished write.
    // `repair` false only reads: the file stays as it is, whatever it holds.
    void Load(bool repair = true);
    const QString& Notice() const { return m_notice; }
    QString TakeNotice();

    const QString& FileName() const { return m_fileName; }
    const QString& Key() const { return m_key; }
    // What the file holds now. A record is not kept in memory as it is written (a chain's
    // save is 100,000 articles); the file is read again when the sets are next wanted.
    const std::vector<TChangeSet>& Sets();
    // The most recent set of that kind with something left to take back; nullptr if none.
    // Valid until the next record.
    const TChangeSet* LatestOpen(TPageKind kind);

    // Whether a record could be written now (the folder and file can be created and
    // appended to). Why not, in WriteFailure().
    bool CanWrite();

    // Records a set, or more items of it (each batch of a save adds its articles to the
    // set whose head the first batch wrote). Synced to disk before it returns. False when
    // it could not be written; WriteFailure() says why.
    bool Record(const TChangeSet& set, bool withHead);
    // Records a take-back: `set` holds only the items it concerns, each TakenBack or
    // Skipped (others are left out); `withHead` opens it with who and when.
    bool RecordTakeBack(const TChangeSet& set, const QString& station, bool withHead = true);
    const QString& WriteFailure() const { return m_writeFailure; }

    // The journal as a person reads it.
    QString Describe();

private:
    bool Append(const QByteArray& lines);
    bool ApplyLine(const QStringList& fields);
    void ReadAgainIfWritten();
    TChangeSet* Find(const QString& id);
    QByteArray HeaderLine() const;
    void SetAside(const QString& why);
    bool m_repair = true;
    bool m_written = false; // since it was last read

    QString m_directory;
    QString m_key;
    QString m_fileName;
    std::vector<TChangeSet> m_sets;
    QString m_notice;
    QString m_writeFailure;
};

} // namespace records
