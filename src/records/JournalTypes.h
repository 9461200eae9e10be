#pragma once

// The contents of the journal of change sets as the rest of the tool sees them.

#include "vat/VatTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace records {

enum class TPageKind : int { General, Articles };

// Where an item of a change set stands.
enum class TItemState : std::uint8_t {
    Open,      // as the save left it: can still be taken back
    TakenBack, // restored
    Skipped,   // not restored, for good (changed since, deleted); `note` says why
};

// An article moved from one slot pair (in the house, out of the house) to another: as a
// save wrote it, or as a plan will.
struct TArticleChange
{
    std::int32_t artikelid = 0;
    QString artikelbezeichnung;
    QString warengruppe;
    vat::TSlotNumber oldIh;
    vat::TSlotNumber oldAh;
    // The slot each side went (or goes) to; none: that side was left as the row held it
    // ("(unverändert)"), and its old slot is what the row held then.
    std::optional<std::int32_t> newIh = 0;
    std::optional<std::int32_t> newAh = 0;

    // The slot a side holds after the change: the new one, or the old one it kept.
    vat::TSlotNumber AfterIh() const { return newIh ? vat::TSlotNumber(*newIh) : oldIh; }
    vat::TSlotNumber AfterAh() const { return newAh ? vat::TSlotNumber(*newAh) : oldAh; }
};

// An article of a change set, with where its take-back stands.
struct TJournalArticle : TArticleChange
{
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

// Another connection to the database when a plan's run wrote the set: a till on it sells at
// the old rates until it is restarted.
struct TJournalConnection
{
    QString from; // the computer's name, else its address
    QString process;
    QString user;
    QDateTime since; // the server's wall clock, as a UTC QDateTime
};

// Who made a change and what the five slots meant when it was made, kept with a set's head
// and in a plan, so that a report can name both without the database. Files written before
// it was kept have neither.
struct TSetStamp
{
    QString user; // the station's login name (the register knows no employee here)
    std::optional<vat::TVatRateSlots> slotRates; // the database's rates when it was written

    bool Empty() const { return user.isEmpty() && !slotRates; }
    // The stamp's fields as a line carries them after its kind (and set id): the user, then
    // the five rates ("-" for a slot that does not exist) when they are known.
    QStringList Fields() const;
    // The stamp of such fields; false when they are not one.
    static bool Parse(const QStringList& fields, TSetStamp& stamp);
};

struct TChangeSet
{
    QString id;
    QDateTime time; // UTC
    QString station;
    TPageKind kind = TPageKind::Articles;
    TSetStamp stamp;
    std::vector<TJournalArticle> articles;
    std::vector<TJournalSlot> rateSlots;
    // Each time someone took (part of) it back.
    struct TTakeBack
    {
        QDateTime time;
        QString station;
        // The return of a change for a limited time, carried out at its minute.
        bool isReturn = false;
    };
    std::vector<TTakeBack> takenBack;
    // Who else was connected when a plan's run wrote it, or why that could not be told
    // (`connectionsUnknown`). Empty for the window's saves and for sets of earlier versions.
    std::vector<TJournalConnection> connections;
    QString connectionsUnknown;
    // The articles the save or plan's run meant to write, recorded with the head: such a
    // set is whole only once TJournal::CloseSet has closed it. -1: a set written in one
    // piece, or by an earlier version, which nothing closes.
    int intended = -1;

    // Something of it can still be taken back.
    bool HasOpenItems() const;
};

} // namespace records
