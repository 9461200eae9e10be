#pragma once

// What a report of one change set or one plan says, in the order it says it: built from the
// journal's or the plan's items, with no window and no database, so that the PDF, the CSV
// and the command line all tell the same.

#include "records/JournalTypes.h"
#include "records/PlanStore.h"
#include "vat/VatTypes.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace app::report {

// Where the report's items came from and what is known around them.
struct TReportContext
{
    QString branchOffice; // the [Filialen] entry's name
    QString database;     // "server:file"
    // The rate each slot holds, where known (the window knows the database's current rates;
    // the command line opens no database): the articles' slots are then also shown as rates.
    std::optional<vat::TVatRateSlots> slotRates;
    QString version; // of the tool, for the foot
};

struct TReportAccount
{
    std::int32_t kontonr = 0;
    QString name;
    double oldRate = 0;
    double newRate = 0;
};

struct TReportSlot
{
    int slot = 0;
    double oldRate = 0;
    double newRate = 0;
    std::vector<TReportAccount> accounts;
    records::TItemState state = records::TItemState::Open;
    QString note;
};

struct TReportArticle
{
    std::int32_t artikelid = 0;
    QString name;
    QString group;
    vat::TSlotNumber oldIh;
    vat::TSlotNumber oldAh;
    // None: the change left that side alone ("unverändert").
    std::optional<std::int32_t> newIh = 0;
    std::optional<std::int32_t> newAh = 0;
    records::TItemState state = records::TItemState::Open;
    QString note;
};

struct TReportGroup
{
    QString name; // "ohne Warengruppe" where the article has none
    std::vector<std::size_t> articles; // of TReport::articles
};

// One bar pair of the picture: how many articles pointed at a slot before and after.
struct TChartBar
{
    vat::TSlotNumber slot; // none: no slot ("kein Satz")
    int before = 0;
    int after = 0;
};

// What a report tells of: a change set the journal recorded, or a plan still to be carried out.
enum class TReportOf { ChangeSet, Plan };

struct TReport
{
    TReportOf of = TReportOf::ChangeSet;
    QString id;
    records::TPageKind kind = records::TPageKind::Articles;
    QString station;
    QString user; // the station's login name, where the set or plan recorded it
    // The context's rates are those the set or plan recorded when it was made (otherwise
    // the window's current ones, or none).
    bool ratesAtChange = false;
    // The database server's clock as it read at the change (a set) or the plan's time: the
    // fields of a UTC QDateTime, no zone applied.
    QDateTime time;
    QString planReason; // why a plan's last attempt did not carry it out
    // A change for a limited time and its return name each other: "Rückkehr am … vorgemerkt"
    // for a set or a change's plan, "Rückkehr zur Änderung vom …" for a return's plan.
    QString partner;
    std::vector<QDateTime> takenBackAt;
    std::vector<QString> takenBackBy;
    // The journal's lines of this set that could not be read (numbers of the file's lines,
    // from 1): what they held is missing from the report, which says so.
    std::vector<qint64> damagedLines;
    // The articles a set's pass meant to write, where it stopped at a batch the journal could
    // not take: the set holds fewer (-1: a whole set).
    int cutShortOf = -1;
    TReportContext context;

    std::vector<TReportSlot> rateSlots;
    // Every article, in the report's order: by product group, then by id.
    std::vector<TReportArticle> articles;
    // The same articles grouped; the skipped ones (with their reasons) listed apart as well.
    std::vector<TReportGroup> groups;
    std::vector<std::size_t> skipped;

    std::size_t written = 0; // items as written and still standing
    std::size_t takenBack = 0;
    std::size_t skippedCount = 0;

    // The articles per slot, in-house and out-of-house, before and after the change as it was
    // made (taken-back items count as made: the table marks them).
    std::vector<TChartBar> inHouse;
    std::vector<TChartBar> outOfHouse;
};

TReport ReportOfSet(const records::TChangeSet& set, const TReportContext& context);
TReport ReportOfPlan(const records::TPlan& plan, const TReportContext& context);

// Texts the PDF, the CSV and the dialog share.
QString PageName(records::TPageKind kind);
QString StateText(records::TItemState state, const QString& note);
// "dd.MM.yyyy HH:mm" of a server-clock time as the report carries it.
QString TimeText(const QDateTime& serverClock);
// A journal set's time (the instant whose local time reads as the server's clock) as the
// report carries it.
QDateTime ServerClockOf(const QDateTime& journalTime);
// "Satz 1", "kein Satz"; with the rate where the context knows it: "Satz 1 (19,00 %)".
QString SlotLabel(const vat::TSlotNumber& slot, const TReportContext& context, bool withRate = true);
// The rate a slot held as the set or plan recorded it; nothing where it did not record the
// rates (a set of an earlier version) or the slot did not exist.
std::optional<double> RecordedRate(const TReport& report, const vat::TSlotNumber& slot);
// What a report of a set with damaged journal lines, or one its pass cut short, says atop:
// that it is incomplete, and why; empty for a whole set.
QString DamageText(const TReport& report);
// Why a set is incomplete, in short ("beschädigt in Zeile 5; abgebrochen: 3 von 5 Artikeln
// verzeichnet"); empty for a whole set. `cutShortOf` as TReport's, `recorded` what it holds.
QString IncompleteReasons(const std::vector<qint64>& damagedLines, int cutShortOf, std::size_t recorded);
// "5, 11"
QString LineNumbers(const std::vector<qint64>& lines);
// "Mwst-Aenderung-2027-01-01-0000-Kovantel" (no extension): the report's time and the branch
// office, with what a file name cannot hold replaced.
QString DefaultBaseName(const TReport& report);

} // namespace app::report
