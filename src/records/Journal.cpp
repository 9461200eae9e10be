#include "records/Journal.h"

#include "records/RecordLines.h"
#include "vat/ProtocolText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace records {

namespace {

const QString Magic = QStringLiteral("KOVANTEL-MWST-JOURNAL");

QString TimeText(const QDateTime& t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QString KindText(TPageKind kind)
{
    return kind == TPageKind::General ? QStringLiteral("ALLGEMEIN") : QStringLiteral("ARTIKEL");
}

bool SyncFile(QFile& file)
{
    if (!file.flush())
        return false;
    return ::fsync(file.handle()) == 0;
}

} // namespace

bool TChangeSet::HasOpenItems() const
{
    return std::any_of(articles.begin(), articles.end(),
                       [](const auto& a) { return a.state == TItemState::Open; }) ||
           std::any_of(rateSlots.begin(), rateSlots.end(),
                       [](const auto& s) { return s.state == TItemState::Open; });
}

QString TJournal::DefaultDirectory()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/kovantel-mwst");
}

QString TJournal::FileNameFor(const QString& directory, const QString& key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return directory + QStringLiteral("/journal-") + QString::fromLatin1(hash) + QStringLiteral(".txt");
}

QString TJournal::NewId()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QLatin1Char('-') +
           QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'));
}

TJournal::TJournal(const QString& directory, const QString& key)
    : m_directory(directory), m_key(key), m_fileName(FileNameFor(directory, key))
{
}

QByteArray TJournal::HeaderLine() const
{
    return records::SealedLine({Magic, QString::number(FormatVersion), m_key});
}

QString TJournal::TakeNotice()
{
    return std::exchange(m_notice, QString());
}

void TJournal::SetAside(const QString& why)
{
    m_sets.clear();
    if (!m_repair) {
        m_notice = QStringLiteral("Das Änderungsjournal dieser Datenbank ist %1.").arg(why);
        return;
    }
    const QString aside = m_fileName + QStringLiteral(".beschaedigt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile::rename(m_fileName, aside);
    m_notice = QStringLiteral("Das Änderungsjournal dieser Datenbank ist %1 und wurde beiseitegelegt:\n%2\n"
                              "Frühere Änderungen können nicht rückgängig gemacht werden.")
                   .arg(why, QDir::toNativeSeparators(aside));
}

void TJournal::Load(bool repair)
{
    m_repair = repair;
    m_written = false;
    m_sets.clear();
    QFile file(m_fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_notice = QStringLiteral("Das Änderungsjournal kann nicht gelesen werden:\n%1\n%2")
                       .arg(QDir::toNativeSeparators(m_fileName), file.errorString());
        return;
    }
    const QByteArray content = file.readAll();
    file.close();
    QList<QByteArray> lines = content.split('\n');
    // The text after the last line break is a write that a crash cut short: it was never
    // synced as a whole, so nothing of it counts. The file is cut back to the whole lines.
    const QByteArray cut = lines.takeLast();
    if (!cut.isEmpty() && repair) {
        if (QFile f(m_fileName); f.open(QIODevice::ReadWrite))
            f.resize(content.size() - cut.size());
    }
    if (lines.isEmpty()) {
        if (content.isEmpty() || !cut.isEmpty())
            return; // an empty file or a header cut short: nothing was recorded
    }
    const auto header = records::OpenSealedLine(lines.front());
    if (!header || header->size() != 3 || header->at(0) != Magic) {
        SetAside(QStringLiteral("beschädigt"));
        return;
    }
    if (header->at(1) != QString::number(FormatVersion)) {
        SetAside(QStringLiteral("in einem unbekannten Format (Version %1)").arg(header->at(1)));
        return;
    }
    if (header->at(2) != m_key) {
        SetAside(QStringLiteral("das einer anderen Datenbank (%1)").arg(header->at(2)));
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto fields = records::OpenSealedLine(lines[i]);
        if (!fields || !ApplyLine(*fields)) {
            SetAside(QStringLiteral("in Zeile %1 beschädigt").arg(i + 1));
            return;
        }
    }
}

TChangeSet* TJournal::Find(const QString& id)
{
    for (auto it = m_sets.rbegin(); it != m_sets.rend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
}

bool TJournal::ApplyLine(const QStringList& f)
{
    if (f.size() < 2)
        return false;
    const QString& type = f[0];
    if (type == QLatin1String("SET")) {
        if (f.size() != 5 || Find(f[1]))
            return false;
        TChangeSet set;
        set.id = f[1];
        set.time = QDateTime::fromString(f[2], Qt::ISODateWithMs);
        set.station = f[3];
        if (!set.time.isValid() || (f[4] != QLatin1String("ALLGEMEIN") && f[4] != QLatin1String("ARTIKEL")))
            return false;
        set.kind = f[4] == QLatin1String("ALLGEMEIN") ? TPageKind::General : TPageKind::Articles;
        m_sets.push_back(std::move(set));
        return true;
    }
    TChangeSet* set = Find(f[1]);
    if (!set)
        return false;
    records::TFieldReader r;
    if (type == QLatin1String("ART") && f.size() == 9) {
        TJournalArticle a;
        a.artikelid = r.Int(f[2]);
        a.oldIh = r.Slot(f[3]);
        a.oldAh = r.Slot(f[4]);
        a.newIh = r.Int(f[5]);
        a.newAh = r.Int(f[6]);
        a.warengruppe = f[7];
        a.artikelbezeichnung = f[8];
        set->articles.push_back(a);
        return r.Ok();
    }
    if (type == QLatin1String("SLOT") && f.size() == 5) {
        TJournalSlot s;
        s.slot = r.Int(f[2]);
        s.oldRate = r.Rate(f[3]);
        s.newRate = r.Rate(f[4]);
        set->rateSlots.push_back(s);
        return r.Ok();
    }
    if (type == QLatin1String("KONTO") && f.size() == 6) {
        const int slot = r.Int(f[2]);
        auto it = std::find_if(set->rateSlots.begin(), set->rateSlots.end(),
                               [slot](const auto& s) { return s.slot == slot; });
        if (it == set->rateSlots.end())
            return false;
        it->accounts.push_back({r.Int(f[3]), f[5], r.Rate(f[4])});
        return r.Ok();
    }
    if (type == QLatin1String("UNDO") && f.size() == 4) {
        const QDateTime t = QDateTime::fromString(f[2], Qt::ISODateWithMs);
        set->takenBack.push_back({t, f[3]});
        return t.isValid();
    }
    if ((type == QLatin1String("BACK") && f.size() == 4) ||
        (type == QLatin1String("SKIP") && f.size() == 5)) {
        const TItemState state = type == QLatin1String("BACK") ? TItemState::TakenBack : TItemState::Skipped;
        const QString note = f.size() == 5 ? f[4] : QString();
        const int key = r.Int(f[3]);
        if (!r.Ok())
            return false;
        if (f[2] == QLatin1String("ART")) {
            for (TJournalArticle& a : set->articles)
                if (a.artikelid == key) {
                    a.state = state;
                    a.note = note;
                    return true;
                }
        } else if (f[2] == QLatin1String("SLOT")) {
            for (TJournalSlot& s : set->rateSlots)
                if (s.slot == key) {
                    s.state = state;
                    s.note = note;
                    return true;
                }
        }
        return false;
    }
    return false;
}

void TJournal::ReadAgainIfWritten()
{
    if (!m_written)
        return;
    // Only read: a line cut short now is most likely another process's record (a plan run
    // by the timer) still being written, not a crash's leftover to cut off.
    const bool repair = m_repair;
    Load(false);
    m_repair = repair;
}

const std::vector<TChangeSet>& TJournal::Sets()
{
    ReadAgainIfWritten();
    return m_sets;
}

const TChangeSet* TJournal::LatestOpen(TPageKind kind)
{
    ReadAgainIfWritten();
    for (auto it = m_sets.rbegin(); it != m_sets.rend(); ++it)
        if (it->kind == kind && it->HasOpenItems())
            return &*it;
    return nullptr;
}

bool TJournal::CanWrite()
{
    return Append({});
}

bool TJournal::Append(const QByteArray& lines)
{
    m_writeFailure.clear();
    if (!QDir().mkpath(m_directory)) {
        m_writeFailure = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.")
                             .arg(QDir::toNativeSeparators(m_directory));
        return false;
    }
    QFile file(m_fileName);
    const bool fresh = !file.exists() || QFileInfo(m_fileName).size() == 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        m_writeFailure =
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_fileName), file.errorString());
        return false;
    }
    const QByteArray bytes = fresh ? HeaderLine() + lines : lines;
    if ((!bytes.isEmpty() && file.write(bytes) != bytes.size()) || !SyncFile(file)) {
        m_writeFailure =
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_fileName), file.errorString());
        // A line written only in part would read as damage: cut it off again.
        file.close();
        if (QFile f(m_fileName); f.open(QIODevice::ReadWrite) && !lines.isEmpty())
            f.resize(f.size() - qMin<qint64>(f.size(), bytes.size()));
        return false;
    }
    if (fresh) {
        // The file's name must survive a crash as well as its content.
        records::SyncDirectory(m_directory);
    }
    m_written = m_written || !lines.isEmpty();
    return true;
}

bool TJournal::Record(const TChangeSet& set, bool withHead)
{
    QByteArray lines;
    if (withHead)
        lines +=
            records::SealedLine({QStringLiteral("SET"), set.id, TimeText(set.time), set.station, KindText(set.kind)});
    for (const TJournalArticle& a : set.articles)
        lines += records::SealedLine({QStringLiteral("ART"), set.id, QString::number(a.artikelid),
                           records::SlotText(a.oldIh), records::SlotText(a.oldAh), QString::number(a.newIh),
                           QString::number(a.newAh), a.warengruppe, a.artikelbezeichnung});
    for (const TJournalSlot& s : set.rateSlots) {
        lines += records::SealedLine({QStringLiteral("SLOT"), set.id, QString::number(s.slot),
                           records::RateText(s.oldRate), records::RateText(s.newRate)});
        for (const TJournalAccount& k : s.accounts)
            lines += records::SealedLine({QStringLiteral("KONTO"), set.id, QString::number(s.slot),
                               QString::number(k.kontonr), records::RateText(k.oldRate), k.kontobezeichnung});
    }
    return Append(lines);
}

bool TJournal::RecordTakeBack(const TChangeSet& set, const QString& station, bool withHead)
{
    QByteArray lines;
    if (withHead)
        lines +=
            records::SealedLine({QStringLiteral("UNDO"), set.id, TimeText(QDateTime::currentDateTimeUtc()), station});
    auto item = [&lines, &set](const QString& kind, int key, TItemState state, const QString& note) {
        if (state == TItemState::TakenBack)
            lines += records::SealedLine({QStringLiteral("BACK"), set.id, kind, QString::number(key)});
        else if (state == TItemState::Skipped)
            lines += records::SealedLine({QStringLiteral("SKIP"), set.id, kind, QString::number(key), note});
    };
    for (const TJournalArticle& a : set.articles)
        item(QStringLiteral("ART"), a.artikelid, a.state, a.note);
    for (const TJournalSlot& s : set.rateSlots)
        item(QStringLiteral("SLOT"), s.slot, s.state, s.note);
    return Append(lines);
}

QString TJournal::Describe()
{
    ReadAgainIfWritten();
    auto state = [](TItemState s, const QString& note) {
        switch (s) {
        case TItemState::TakenBack:
            return QStringLiteral(" [zurückgenommen]");
        case TItemState::Skipped:
            return QStringLiteral(" [nicht zurückgenommen: %1]").arg(note);
        default:
            return QString();
        }
    };
    QString out = QStringLiteral("Änderungsjournal %1\nDatenbank %2\n")
                      .arg(QDir::toNativeSeparators(m_fileName), m_key);
    if (m_sets.empty())
        out += QStringLiteral("Keine Änderungen verzeichnet.\n");
    for (const TChangeSet& set : m_sets) {
        out +=
            QStringLiteral("\n%1  %2  Station %3  %4%5\n")
                .arg(set.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), set.id,
                     set.station,
                     set.kind == TPageKind::General ? QStringLiteral("Allgemein") : QStringLiteral("Artikel"),
                     set.HasOpenItems() ? QString() : QStringLiteral("  (zurückgenommen)"));
        for (const auto& t : set.takenBack)
            out += QStringLiteral("  rückgängig gemacht am %1 von Station %2\n")
                       .arg(t.time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), t.station);
        for (const TJournalSlot& s : set.rateSlots) {
            out += QStringLiteral("  Mwst Satz %1: %2 → %3%4\n")
                       .arg(s.slot)
                       .arg(vat::FormatRatePercent(s.oldRate), vat::FormatRatePercent(s.newRate),
                            state(s.state, s.note));
            for (const TJournalAccount& k : s.accounts)
                out += QStringLiteral("    Konto %1 %2 (vorher %3)\n")
                           .arg(k.kontonr)
                           .arg(k.kontobezeichnung, vat::FormatRatePercent(k.oldRate));
        }
        for (const TJournalArticle& a : set.articles)
            out += QStringLiteral("  Artikel %1 %2 (%3): Satz %4/%5 → %6/%7%8\n")
                       .arg(a.artikelid)
                       .arg(a.artikelbezeichnung, a.warengruppe, records::SlotText(a.oldIh),
                            records::SlotText(a.oldAh))
                       .arg(a.newIh)
                       .arg(a.newAh)
                       .arg(state(a.state, a.note));
    }
    return out;
}

} // namespace records
