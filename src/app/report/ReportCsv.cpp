/*
 * Turns a TReport into semicolon-separated lines. The lines come in this order: the header, a
 * damage notice when there is one, a "Befristet" line when the report names a partner, each rate
 * slot followed by its accounts, and then one line per article. Each line fills the header's
 * fourteen columns and is quoted field by field through CsvField. The lines collect in a byte
 * buffer that goes to a QSaveFile in pieces, and the file is committed only at the end, so a
 * cancel or a failed write discards what was written so far. WriteReport chooses between this
 * writer and WritePdf.
 */
#include "app/report/ReportFiles.h"

#include "app/report/GermanNumbers.h"

#include <QSaveFile>

namespace app::report {

namespace {

// German spreadsheets read a decimal comma whatever the user's own format is.
QString Number(double value)
{
    return GermanDecimal(value);
}

// A side's rate as the set recorded its slot; empty where it recorded none.
QString Rate(const TReport& report, const vat::TSlotNumber& slot)
{
    const std::optional<double> rate = RecordedRate(report, slot);
    return rate ? Number(*rate) : QString();
}

// A side the change left alone.
QString NewSlot(const std::optional<std::int32_t>& slot)
{
    // Used for the "neu" slot columns, where an absent value means the change did not touch that
    // side, so the field reads "unverändert" rather than staying empty.
    return slot ? QString::number(*slot) : QStringLiteral("unverändert");
}

// Used for the "alt" slot columns: an unset slot gives an empty field, unlike NewSlot.
QString Slot(const vat::TSlotNumber& slot)
{
    return slot ? QString::number(*slot) : QString();
}

// Only TakenBack and Skipped have fixed words; every other state reads "vorgemerkt" in a plan's
// report and "geschrieben" in a change set's.
QString State(const TReport& report, records::TItemState state)
{
    switch (state) {
    case records::TItemState::TakenBack:
        return QStringLiteral("zurückgenommen");
    case records::TItemState::Skipped:
        return QStringLiteral("nicht zurückgenommen");
    default:
        return (report.of == TReportOf::Plan) ? QStringLiteral("vorgemerkt") : QStringLiteral("geschrieben");
    }
}

// Each field goes through CsvField, the fields are joined with ';', and the line ends with CR LF
// before it is encoded as UTF-8.
QByteArray Line(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& f : fields)
        quoted << CsvField(f);
    return (quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n")).toUtf8();
}

} // namespace

QStringList CsvHeader()
{
    return {QStringLiteral("Art"),
            QStringLiteral("Nr"),
            QStringLiteral("Bezeichnung"),
            QStringLiteral("Warengruppe"),
            QStringLiteral("Satz im Haus alt"),
            QStringLiteral("Satz im Haus neu"),
            QStringLiteral("Satz außer Haus alt"),
            QStringLiteral("Satz außer Haus neu"),
            QStringLiteral("Steuersatz alt"),
            QStringLiteral("Steuersatz neu"),
            QStringLiteral("Steuersatz außer Haus alt"),
            QStringLiteral("Steuersatz außer Haus neu"),
            QStringLiteral("Status"),
            QStringLiteral("Grund")};
}

// A text without ';', '"', CR or LF passes unchanged. Any other text is wrapped in quotes with its
// inner quotes doubled: a;b becomes "a;b", and say "hi" becomes "say ""hi""".
QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

TWriteResult WriteCsv(const TReport& report, const QString& fileName, const TProgress& progress)
{
    TWriteResult result;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        result.failure = file.errorString();
        return result;
    }
    // The byte order mark comes first, ahead of the header, so that a spreadsheet reads the rest
    // as UTF-8.
    QByteArray out("\xEF\xBB\xBF");
    out += Line(CsvHeader());
    // First, so that a sum over the rows below is not taken for the whole set.
    if (const QString damage = DamageText(report); !damage.isEmpty())
        out += Line({QStringLiteral("Hinweis"), QString(), damage, QString(), QString(), QString(), QString(),
                     QString(), QString(), QString(), QString(), QString(), QStringLiteral("unvollständig"),
                     IncompleteReasons(report.damagedLines, report.cutShortOf, report.articles.size())});
    // Only a report that names a partner gets this line, with the partner in the "Bezeichnung"
    // column.
    if (!report.partner.isEmpty())
        out += Line({QStringLiteral("Befristet"), QString(), report.partner, QString(), QString(), QString(), QString(),
                     QString(), QString(), QString(), QString(), QString(), QString(), QString()});
    // Each account line repeats its slot's state and note, because accounts carry none of their
    // own.
    for (const TReportSlot& s : report.rateSlots) {
        out += Line({QStringLiteral("Mwst-Satz"), QString::number(s.slot), QString(), QString(), QString(), QString(),
                     QString(), QString(), Number(s.oldRate), Number(s.newRate), QString(), QString(),
                     State(report, s.state), s.note});
        for (const TReportAccount& k : s.accounts)
            out += Line({QStringLiteral("Konto"), QString::number(k.kontonr), k.name, QString(), QString(), QString(),
                         QString(), QString(), Number(k.oldRate), Number(k.newRate), QString(), QString(),
                         State(report, s.state), s.note});
    }
    const std::size_t total = report.articles.size();
    for (std::size_t i = 0; i < total; ++i) {
        const TReportArticle& a = report.articles[i];
        // An article's "Steuersatz alt/neu" are its in-house side's; the out-of-house side has
        // columns of its own. A side left alone kept its slot, and so its rate.
        const vat::TSlotNumber afterIh = a.newIh ? vat::TSlotNumber(*a.newIh) : a.oldIh;
        const vat::TSlotNumber afterAh = a.newAh ? vat::TSlotNumber(*a.newAh) : a.oldAh;
        out += Line({QStringLiteral("Artikel"), QString::number(a.artikelid), a.name, a.group, Slot(a.oldIh),
                     NewSlot(a.newIh), Slot(a.oldAh), NewSlot(a.newAh), Rate(report, a.oldIh), Rate(report, afterIh),
                     Rate(report, a.oldAh), Rate(report, afterAh), State(report, a.state), a.note});
        // Once the buffer passes 1 MiB (1 << 20 bytes) it is written out and emptied, so a very
        // large set never sits whole in memory.
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                break;
            out.clear();
        }
        // The callback is asked at rows 0, 512, 1024 and so on. A false answer cancels the
        // QSaveFile, which drops the temporary file, so nothing appears under the chosen name.
        if (progress && i % 512 == 0 && !progress(i, total)) {
            file.cancelWriting();
            result.cancelled = true;
            return result;
        }
    }
    // The commit is what renames the finished file into place; a failed final write or commit
    // reports the file's error text.
    if (file.write(out) != out.size() || !file.commit()) {
        result.failure = file.errorString();
        return result;
    }
    // A final call with done equal to total lets a progress display reach its end; its answer is
    // ignored here.
    if (progress)
        progress(total, total);
    result.ok = true;
    return result;
}

// The ".csv" test ignores case, so "x.CSV" is written as CSV, while "x.txt" or a name without an
// extension is written as PDF.
TWriteResult WriteReport(const TReport& report, const QString& fileName, const TProgress& progress)
{
    return fileName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ? WriteCsv(report, fileName, progress)
                                                                           : WritePdf(report, fileName, progress);
}

} // namespace app::report
