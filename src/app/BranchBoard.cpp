/*
 * Turns data::TBranchOverview records into the German words of the branch board. BoardRow builds
 * one row of BoardColumnCount cells with a details text beside each, and fills the read-out cells
 * only for a branch that was reached itself. BoardText and WriteBoardCsv both build their rows
 * through BoardRow, so the terminal and the CSV file word a branch alike; they differ only in
 * whether rates read as a percentage or as a bare number. BoardAllWell and BoardSummary judge the
 * board by the same two tests, ReadWhole and DuePlans.
 */
#include "app/BranchBoard.h"

#include "app/ConnectionsText.h"
#include "app/report/GermanNumbers.h"
#include "app/report/ReportFiles.h"

#include <QSaveFile>

#include <algorithm>
#include <cstdlib>

namespace app {

namespace {

using report::GermanCount;

const QString TimeFormat = QStringLiteral("dd.MM.yyyy HH:mm");

QString Count(std::size_t n, const char* one, const char* many)
{
    // Chooses the singular only for exactly one: 0 gives "0 Sätze", 1 gives "1 Satz".
    return GermanCount(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

QString ItemsText(data::TPageKind kind, std::size_t n)
{
    return kind == data::TPageKind::General ? Count(n, "Satz", "Sätze") : Count(n, "Artikel", "Artikel");
}

QString PageText(data::TPageKind kind)
{
    return kind == data::TPageKind::General ? QStringLiteral("Allgemein") : QStringLiteral("Artikel");
}

QString RateText(const vat::TVatRateSlot& slot, TRateForm form)
{
    // A rate slot that does not exist reads as an en dash in both forms.
    if (!slot.Exists)
        return QStringLiteral("–");
    return form == TRateForm::Number ? report::GermanDecimal(slot.Rate) : report::GermanRate(slot.Rate);
}

QString PlanText(const data::TBranchPlan& plan, const QDateTime& serverNow)
{
    // Example: "01.03.2025 22:00 Artikel, 12 Artikel"; a return plan shows "Rückkehr" instead of a
    // count.
    QString text = plan.due.toString(TimeFormat) + QLatin1Char(' ') + PageText(plan.kind) + QStringLiteral(", ") +
                   (plan.isReturn ? QStringLiteral("Rückkehr") : ItemsText(plan.kind, plan.items));
    // A claimed plan reads "in Arbeit" even when overdue; due-ness is judged against the server's
    // clock, and a plan due at exactly serverNow already counts as due.
    if (plan.claimed)
        text += QStringLiteral(", in Arbeit");
    else if (plan.due <= serverNow)
        text += QStringLiteral(", fällig, nicht ausgeführt");
    return text;
}

void FillPlans(const data::TBranchOverview& o, QString& cell, QString& details)
{
    // With no plans, details is left as the caller passed it.
    if (o.plans.empty()) {
        cell = QStringLiteral("keine");
        return;
    }
    QStringList texts;
    QStringList reasons;
    for (const data::TBranchPlan& plan : o.plans) {
        texts << PlanText(plan, o.serverNow);
        // Only plans that carry a reason add a details line, each prefixed with its due time.
        if (!plan.reason.isEmpty())
            reasons << plan.due.toString(TimeFormat) + QStringLiteral(": ") + plan.reason;
    }
    cell = texts.join(QStringLiteral("; "));
    details = reasons.join(QLatin1Char('\n'));
}

QString TakenBackText(const records::TSetSummary& set)
{
    // Any take-back that left items open or skipped counts as partial.
    if (set.takenBack == 0)
        return QStringLiteral("nicht zurückgenommen");
    // Items a take-back skipped (changed since) are still as the set left them.
    return set.open > 0 || set.skipped > 0 ? QStringLiteral("teilweise zurückgenommen")
                                           : QStringLiteral("zurückgenommen");
}

QString LastChangeText(const records::TSetSummary& set)
{
    // A general-page set is counted in rates, an article set in articles.
    const std::size_t items = static_cast<std::size_t>(set.kind == data::TPageKind::General ? set.rates : set.articles);
    return QStringLiteral("%1, %2 (%3), %4")
        .arg(set.time.toLocalTime().toString(TimeFormat), PageText(set.kind), ItemsText(set.kind, items),
             TakenBackText(set));
}

QString CompressionText(data::TWireCompression c)
{
    switch (c) {
    case data::TWireCompression::On:
        return QStringLiteral("ja");
    case data::TWireCompression::Off:
        return QStringLiteral("nein (angefordert, nicht gewährt)");
    case data::TWireCompression::Unknown:
        return QStringLiteral("angefordert, unbekannt");
    // Every value other than the three named ones reads as not requested.
    default:
        return QStringLiteral("nicht angefordert");
    }
}

QString ReachableText(const data::TBranchOverview& o)
{
    // The checks run in order of precedence: same database as another branch, then cancelled, then
    // not reachable, then reachable with or without a later error.
    if (!o.sameAs.isEmpty())
        return data::TSameDatabase::Text(o.sameAs);
    if (o.cancelled)
        return QStringLiteral("abgebrochen");
    if (!o.reachable)
        return QStringLiteral("nicht erreichbar: %1").arg(o.why);
    // A reachable branch with a reason was opened and then failed.
    return o.why.isEmpty() ? QStringLiteral("ja") : QStringLiteral("ja, dann Fehler: %1").arg(o.why);
}

// The cells of a branch that was opened.
void FillRead(const data::TBranchOverview& o, TRateForm rates, TBoardRow& row)
{
    // The version text wins; the number is shown only when there is no text.
    row.cells[ColVersion] = o.versionText.isEmpty() ? QString::number(o.version) : o.versionText;
    // The five rate slots fill ColRate0 through ColRate0 + 4, just below ColPlans.
    for (int n = 0; n < 5; ++n)
        row.cells[ColRate0 + n] = RateText(o.rates[static_cast<std::size_t>(n)], rates);
    FillPlans(o, row.cells[ColPlans], row.details[ColPlans]);
    row.cells[ColLastChange] = o.lastChange ? LastChangeText(*o.lastChange) : QStringLiteral("–");
    if (o.tills.known) {
        row.cells[ColTills] = GermanCount(o.tills.others.size());
        row.details[ColTills] = ConnectedTillsDetails(o.tills);
    } else {
        // With unknown tills, no details are set and the cell carries the reason.
        row.cells[ColTills] = QStringLiteral("unbekannt: %1").arg(o.tills.reason);
    }
    const QString clock = ClockText(o.clockAheadSecs);
    row.cells[ColClock] = clock.isEmpty() ? QStringLiteral("stimmt") : clock;
    row.cells[ColCompression] = CompressionText(o.compression);
}

QString ChainCount(std::size_t n)
{
    return Count(n, "Filiale", "Filialen");
}

QByteArray CsvLine(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& f : fields)
        quoted << report::CsvField(f);
    // Each field goes through report::CsvField, fields are joined by ';', and the line ends in
    // CRLF, encoded as UTF-8.
    return (quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

QStringList BoardColumns()
{
    // The order must match TBoardColumn, since rows are indexed by those constants: 13 names for
    // BoardColumnCount 13.
    return {QStringLiteral("Filiale"),         QStringLiteral("Erreichbar"),
            QStringLiteral("Version"),         QStringLiteral("Satz 0"),
            QStringLiteral("Satz 1"),          QStringLiteral("Satz 2"),
            QStringLiteral("Satz 3"),          QStringLiteral("Satz 4"),
            QStringLiteral("Vorgemerkt"),      QStringLiteral("Letzte Änderung"),
            QStringLiteral("Weitere Verbindungen"), QStringLiteral("Uhr des Servers"),
            QStringLiteral("Komprimierung")};
}

TBoardRow BoardRow(const data::TBranchOverview& o, TRateForm rates)
{
    TBoardRow row;
    // Both lists are pre-filled with empty strings so that every indexed assignment below is in
    // range; a branch that was not read keeps its read-out cells empty.
    for (int c = 0; c < BoardColumnCount; ++c) {
        row.cells << QString();
        row.details << QString();
    }
    row.cells[ColBranch] = o.name;
    row.cells[ColReachable] = ReachableText(o);
    row.details[ColReachable] = o.details;
    // A branch opened and then failing shows what it got before the failure.
    if (o.sameAs.isEmpty() && o.reachable)
        FillRead(o, rates, row);
    return row;
}

QString ClockText(qint64 serverAheadSecs)
{
    // Only the size of the offset chooses the wording; its sign only picks "nach" or "vor".
    const qint64 secs = std::llabs(serverAheadSecs);
    if (secs <= 120)
        return {};
    // Rounds to the nearest minute: 121 s gives 2, 3000 s gives 50 "Minuten".
    const qint64 minutes = (secs + 30) / 60;
    QString amount;
    // Under 120 minutes the text counts minutes, and under 48 hours it counts hours, rounded by
    // half an hour: 150 minutes gives 3 Stunden. Beyond that it counts days rounded by half a day:
    // 3000 minutes gives (3000 + 720) / 1440 = 2 Tage.
    if (minutes < 120)
        amount = Count(static_cast<std::size_t>(minutes), "Minute", "Minuten");
    else if (minutes < 48 * 60)
        amount = Count(static_cast<std::size_t>((minutes + 30) / 60), "Stunde", "Stunden");
    else
        amount = Count(static_cast<std::size_t>((minutes + 12 * 60) / (24 * 60)), "Tag", "Tage");
    // A negative offset means the server is behind this machine, which reads as "nach".
    return QStringLiteral("Uhr des Servers geht %1 %2").arg(amount, serverAheadSecs < 0 ? QStringLiteral("nach")
                                                                                         : QStringLiteral("vor"));
}

bool BoardAllWell(const std::vector<data::TBranchOverview>& board)
{
    // An empty board counts as all well.
    return std::all_of(board.begin(), board.end(),
                       [](const data::TBranchOverview& o) { return o.ReadWhole() && o.DuePlans() == 0; });
}

QString BoardSummary(const std::vector<data::TBranchOverview>& board)
{
    std::size_t notRead = 0;
    std::size_t due = 0;
    for (const data::TBranchOverview& o : board) {
        if (!o.ReadWhole())
            ++notRead;
        due += o.DuePlans();
    }
    // An empty board reads "In Ordnung: 0 Filialen gelesen, …".
    if (notRead == 0 && due == 0)
        return QStringLiteral("In Ordnung: %1 gelesen, keine fällige Vormerkung offen.").arg(ChainCount(board.size()));
    QStringList what;
    if (notRead > 0)
        what << QStringLiteral("%1 von %2 nicht erreicht oder nicht ganz gelesen")
                    .arg(GermanCount(notRead), ChainCount(board.size()));
    if (due > 0)
        what << (due == 1 ? QStringLiteral("1 fällige Vormerkung nicht ausgeführt")
                          : QStringLiteral("%1 fällige Vormerkungen nicht ausgeführt").arg(GermanCount(due)));
    return QStringLiteral("Nicht in Ordnung: %1.").arg(what.join(QStringLiteral(", ")));
}

QString BoardText(const std::vector<data::TBranchOverview>& board)
{
    const QStringList columns = BoardColumns();
    QString text;
    // Empty lines of the details are dropped, and each remaining line is indented and ends in a
    // newline.
    const auto indented = [](const QString& details, const QString& indent) {
        QString out;
        for (const QString& line : details.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out += indent + line + QLatin1Char('\n');
        return out;
    };
    for (const data::TBranchOverview& o : board) {
        // The default percentage form is used here, since the text is for people.
        const TBoardRow row = BoardRow(o);
        text += QStringLiteral("%1  %2: %3\n").arg(row.cells[ColBranch], columns[ColReachable], row.cells[ColReachable]);
        text += indented(row.details[ColReachable], QStringLiteral("    "));
        // Empty cells are skipped, so a branch that was not read prints only its name, its
        // reachability and the details.
        for (int c = ColVersion; c < BoardColumnCount; ++c) {
            if (row.cells[c].isEmpty())
                continue;
            text += QStringLiteral("  %1: %2\n").arg(columns[c], row.cells[c]);
            text += indented(row.details[c], QStringLiteral("    "));
        }
    }
    return text + BoardSummary(board) + QLatin1Char('\n');
}

bool WriteBoardCsv(const std::vector<data::TBranchOverview>& board, const QString& fileName, QString* failure)
{
    // QSaveFile writes aside and renames only on commit, so a failed write leaves any existing
    // file untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (failure)
            *failure = file.errorString();
        return false;
    }
    // The leading byte order mark lets spreadsheet programs recognise the file as UTF-8.
    QByteArray out("\xEF\xBB\xBF");
    // The header gets one more column than the board for the joined details.
    out += CsvLine(BoardColumns() << QStringLiteral("Einzelheiten"));
    for (const data::TBranchOverview& o : board) {
        const TBoardRow row = BoardRow(o, TRateForm::Number);
        QStringList details;
        // The details of all columns are joined by newlines into that one last field.
        for (int c = 0; c < BoardColumnCount; ++c)
            if (!row.details[c].isEmpty())
                details << row.details[c];
        out += CsvLine(QStringList(row.cells) << details.join(QLatin1Char('\n')));
    }
    // A short write or a failed commit both report the file's error text.
    if (file.write(out) != out.size() || !file.commit()) {
        if (failure)
            *failure = file.errorString();
        return false;
    }
    return true;
}

} // namespace app
