/*
 * Keeps a per-database, append-only journal of change sets in one text file, named from a hash of
 * the database key and shared by several processes. Every line is sealed through
 * records::SealedLine; the first carries Magic, FormatVersion and the key, and CheckHeader hands a
 * file that does not match to SetAside. Load and Refresh feed whole lines to m_index, Refresh
 * reading only what was appended since m_readTo and reloading when the file was replaced; damage
 * the index finds is reported once by MarkDamage. Writes go through Append under a TLockedFile
 * lock, which first cuts a torn last line, and a batch keeps a byte lock on its BATCH line while
 * its file stays open in m_batches.
 */
#include "records/Journal.h"

#include "records/RecordLines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace records {

namespace {

const QString Magic = QStringLiteral("KOVANTEL-MWST-JOURNAL");
// Files are read in 1 MiB pieces rather than whole.
constexpr qint64 ReadChunk = qint64(1) << 20;

QString TimeText(const QDateTime& t)
{
    // Times are stored in UTC with milliseconds, so a record reads the same in any time zone.
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QString KindText(TPageKind kind)
{
    return kind == TPageKind::General ? QStringLiteral("ALLGEMEIN") : QStringLiteral("ARTIKEL");
}

QString LocalTime(const QDateTime& t)
{
    // Local time, used only in notices shown to the user.
    return t.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Calls `f(line, offset)` for every whole line in [from, to) of `file`, without its line
// break; returns where the last whole line ended. Read in pieces: the file may be large.
template <class F> qint64 ForEachLine(QFile& file, qint64 from, qint64 to, F&& f)
{
    // A failed seek reports nothing read.
    if (!file.seek(from))
        return from;
    QByteArray carry;
    qint64 pos = from;     // of the next byte to read
    qint64 lineAt = from;  // of carry's first byte
    while (pos < to) {
        // Never reads past to, so bytes appended beyond it are left for a later call.
        const QByteArray chunk = file.read(std::min(ReadChunk, to - pos));
        // End of file or a read error ends the scan early.
        if (chunk.isEmpty())
            break;
        pos += chunk.size();
        carry += chunk;
        qsizetype start = 0;
        // Each break yields one line: with carry "ab\ncd" at offset 100, f gets "ab" at 100,
        // lineAt becomes 103 and "cd" waits for the next chunk.
        for (qsizetype nl; (nl = carry.indexOf('\n', start)) >= 0; start = nl + 1) {
            f(QByteArrayView(carry).sliced(start, nl - start), lineAt);
            lineAt += nl - start + 1;
        }
        carry.remove(0, start);
    }
    // Trailing bytes without a break are not counted, so the caller resumes at their start.
    return lineAt;
}

// Device and inode tell a replaced file from the same file grown; size is that of the file now on
// disk.
bool FileIdentity(const QString& fileName, quint64& device, quint64& inode, qint64& size)
{
    struct stat st{};
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    size = st.st_size;
    return true;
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
    // A relative XDG_STATE_HOME is ignored in favour of ~/.local/state.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/kovantel-mwst");
}

QString TJournal::FileNameFor(const QString& directory, const QString& key)
{
    // The first 16 hex digits of the SHA-1 of the UTF-8 key: one stable name per key, without the
    // key's own characters in the path.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return directory + QStringLiteral("/journal-") + QString::fromLatin1(hash) + QStringLiteral(".txt");
}

QString TJournal::NewId()
{
    // UTC time to the millisecond, a dash and four lowercase hex digits from 0000 to ffff, so two
    // ids of the same millisecond rarely collide.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")) + QLatin1Char('-') +
           QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'));
}

TJournal::TJournal(const QString& directory, const QString& key)
    : m_directory(directory), m_key(key), m_fileName(FileNameFor(directory, key))
{
}

TJournal::~TJournal() = default;

QByteArray TJournal::HeaderLine() const
{
    // Exactly the three fields CheckHeader demands.
    return records::SealedLine({Magic, QString::number(FormatVersion), m_key});
}

void TJournal::SetAside(const QString& why)
{
    // The index and the cached set describe the file being set aside, so neither stays in use.
    m_index.Clear();
    m_latest.reset();
    // Without repair only the notice is set and the file is left in place.
    if (!m_repair) {
        m_notice = QStringLiteral("Das Änderungsjournal dieser Datenbank ist %1.").arg(why);
        return;
    }
    QString failure;
    TLockedFile file;
    // Under the lock: no other process is writing into it while it is renamed.
    if (!file.Open(m_fileName, false, failure) && failure.isEmpty())
        return; // another process set it aside first
    // Named after the local time; when that name exists, ~2, ~3 and so on are tried, section
    // stripping an earlier ~n before each try.
    QString aside = m_fileName + QStringLiteral(".beschaedigt-") +
                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = aside.section(QLatin1Char('~'), 0, 0) + QStringLiteral("~%1").arg(n);
    // A failure text from Open means the lock could not be taken, and the file is then not renamed
    // either.
    if (failure.isEmpty() && RenameSynced(m_fileName, aside, failure)) {
        m_notice = QStringLiteral("Das Änderungsjournal dieser Datenbank ist %1 und wurde beiseitegelegt:\n%2\n"
                                  "Frühere Änderungen können nicht rückgängig gemacht werden.")
                       .arg(why, QDir::toNativeSeparators(aside));
        KeepForWindow(m_notice);
        return;
    }
    // Left where it is: nothing may be added to a file that is not this database's journal.
    m_blocked = QStringLiteral("Das Änderungsjournal dieser Datenbank ist %1 und konnte nicht beiseitegelegt "
                               "werden: %2")
                    .arg(why, failure);
    // m_blocked makes every later Append fail with its text until a new Load clears it.
    m_notice = m_blocked + QStringLiteral("\nÄnderungen können nicht rückgängig gemacht werden, bis die Datei "
                                          "entfernt ist.");
}

bool TJournal::CutTornTail(TLockedFile& file, QString& failure)
{
    // Every record is written whole under the lock: a last line without its line break,
    // seen under the lock, is what a crash left, never a write in progress.
    const qint64 size = file.Size();
    // Scans backward in 4096-byte pieces for the last line break: with size 10 and the last break
    // at byte 6, end becomes 7 and three bytes are cut; a file without any break is cut to empty.
    qint64 end = size;
    char buffer[4096];
    while (end > 0) {
        const qint64 from = std::max<qint64>(0, end - qint64(sizeof buffer));
        const ssize_t n = ::pread(file.Handle(), buffer, static_cast<size_t>(end - from), from);
        if (n <= 0)
            return true; // unreadable: left as it is
        const char* nl = static_cast<const char*>(::memrchr(buffer, '\n', static_cast<size_t>(n)));
        if (nl) {
            end = from + (nl - buffer) + 1;
            break;
        }
        end = from;
    }
    // Nothing is cut when the file already ends with a break; false only when truncation fails.
    return end == size || file.CutTo(end, failure);
}

void TJournal::CutTornTail()
{
    TLockedFile file;
    QString failure;
    // Failures to open or cut are ignored here.
    if (file.Open(m_fileName, false, failure))
        CutTornTail(file, failure);
}

void TJournal::Load(bool repair)
{
    // m_repairs stays true once any load repaired, so MarkDamage keeps taking DEFEKT marks as
    // told.
    m_repair = repair;
    m_repairs = m_repairs || repair;
    m_loaded = true;
    // All read state is reset, so the file is read again from its first byte; m_notice is kept.
    m_index.Clear();
    m_readTo = 0;
    m_lines = 0;
    m_device = m_inode = 0;
    m_damageTold = 0;
    m_blocked.clear();
    m_latest.reset();
    // The torn tail is cut before reading, so a later append does not join a half line.
    if (repair)
        CutTornTail();
    QFile file(m_fileName);
    // No file yet is an empty journal with no notice.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        m_notice = QStringLiteral("Das Änderungsjournal kann nicht gelesen werden:\n%1\n%2")
                       .arg(QDir::toNativeSeparators(m_fileName), file.errorString());
        return;
    }
    qint64 size = 0;
    // Only device and inode are kept from stat; the size used comes from the open file.
    FileIdentity(m_fileName, m_device, m_inode, size);
    size = file.size();
    // Without a valid header nothing is indexed and m_readTo stays 0.
    if (!CheckHeader(file, size))
        return;
    ReadFrom(file, m_readTo, size);
    MarkDamage();
}

bool TJournal::CheckHeader(QFile& file, qint64 size)
{
    QByteArray first;
    // Only the first 64 KiB are scanned, and only the line at offset 0 is kept.
    ForEachLine(file, 0, std::min<qint64>(size, 64 * 1024), [&first](QByteArrayView line, qint64 offset) {
        if (offset == 0)
            first = line.toByteArray();
    });
    // m_readTo stays 0, so Refresh checks the header again once more bytes arrive.
    if (first.isNull())
        return false; // an empty file or a header cut short: nothing was recorded
    const auto header = records::OpenSealedLine(first);
    if (!header || header->size() != 3 || header->at(0) != Magic) {
        SetAside(QStringLiteral("beschädigt"));
        return false;
    }
    if (header->at(1) != QString::number(FormatVersion)) {
        SetAside(QStringLiteral("in einem unbekannten Format (Version %1)").arg(header->at(1)));
        return false;
    }
    if (header->at(2) != m_key) {
        SetAside(QStringLiteral("das einer anderen Datenbank (%1)").arg(header->at(2)));
        return false;
    }
    m_readTo = first.size() + 1;
    m_lines = 1;
    return true;
}

void TJournal::ReadFrom(QFile& file, qint64 from, qint64 to)
{
    m_readTo = ForEachLine(file, from, to, [this](QByteArrayView line, qint64 offset) {
        // Line numbers continue from m_lines, so they match the file's own lines counted from 1.
        m_index.Add(line, offset, ++m_lines);
    });
}

void TJournal::Refresh()
{
    if (!m_loaded) {
        Load(false);
        return;
    }
    quint64 device = 0, inode = 0;
    qint64 size = 0;
    const bool exists = FileIdentity(m_fileName, device, inode, size);
    // A file still missing with nothing read is no change.
    if (!exists && m_readTo == 0)
        return;
    // A missing file, another device or inode, or a file shorter than what was read means it is no
    // longer the file indexed.
    if (!exists || device != m_device || inode != m_inode || size < m_readTo) {
        // Set aside or replaced by another process: read the file that has the name now,
        // only reading (whatever is wrong with it is repaired at the next start).
        const bool repair = m_repair;
        Load(false);
        // Load(false) clears m_repair; it is restored so damage found later is still marked.
        m_repair = repair;
        return;
    }
    // No new bytes since the last read.
    if (size == m_readTo)
        return;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A header that was not whole at the last read is checked now, before any record.
    if (m_readTo == 0 && !CheckHeader(file, size))
        return;
    // Only whole lines: a line still without its break is another process's record in
    // the middle of being written.
    ReadFrom(file, m_readTo, size);
    MarkDamage();
}

QString TJournal::DamageNotice(const std::vector<TDamagedLine>& lines) const
{
    QStringList items;
    for (const TDamagedLine& d : lines) {
        // d.set indexes Sets() when the line belongs to a known set; otherwise an id found on the
        // line is named if there is one.
        if (d.set >= 0) {
            const TSetSummary& s = m_index.Sets()[static_cast<std::size_t>(d.set)];
            items << QStringLiteral("Zeile %1: Änderung vom %2, Station %3 (%4)")
                         .arg(d.number)
                         .arg(LocalTime(s.time), s.station, s.id);
        } else if (!d.namedId.isEmpty()) {
            items << QStringLiteral("Zeile %1: Änderung %2").arg(d.number).arg(d.namedId);
        } else {
            items << QStringLiteral("Zeile %1").arg(d.number);
        }
    }
    return QStringLiteral("Das Änderungsjournal dieser Datenbank ist beschädigt:\n%1\n%2\n"
                          "Diese Änderungen können nicht rückgängig gemacht werden; alle anderen bleiben "
                          "erhalten.")
        .arg(QDir::toNativeSeparators(m_fileName), items.join(QLatin1Char('\n')));
}

void TJournal::MarkDamage()
{
    const std::vector<TDamagedLine>& damaged = m_index.Damaged();
    std::vector<TDamagedLine> fresh;
    // Starts after the entries reported earlier in this load; once repairs ran, lines already
    // marked DEFEKT are not told again.
    for (std::size_t i = m_damageTold; i < damaged.size(); ++i)
        if (!m_repairs || !m_index.Marked(damaged[i].number))
            fresh.push_back(damaged[i]);
    m_damageTold = damaged.size();
    if (fresh.empty())
        return;
    const QString notice = DamageNotice(fresh);
    // Joined to an earlier notice by a blank line.
    m_notice = m_notice.isEmpty() ? notice : m_notice + QStringLiteral("\n\n") + notice;
    if (!m_repair)
        return;
    // Told once: a line at the end names each damaged line, which later reads take as told.
    QByteArray marks;
    for (const TDamagedLine& d : fresh)
        marks += records::SealedLine({QStringLiteral("DEFEKT"), QString::number(d.number),
                                      d.set >= 0 ? m_index.Sets()[static_cast<std::size_t>(d.set)].id : d.namedId});
    // KeepForWindow is only called when the marks were written.
    if (Append(marks))
        KeepForWindow(notice);
}

const std::vector<TSetSummary>& TJournal::Sets()
{
    // Refreshed first, so sets appended by other processes appear.
    Refresh();
    return m_index.Sets();
}

std::optional<TChangeSet> TJournal::ReadSet(const QString& id)
{
    Refresh();
    const TSetSummary* summary = m_index.Find(id);
    if (!summary)
        return std::nullopt;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The set is rebuilt from the file, with state and notes from the index.
    return ReadSet(file, *summary);
}

std::optional<TChangeSet> TJournal::ReadSet(QFile& file, const TSetSummary& summary)
{
    TChangeSet set;
    set.id = summary.id;
    set.time = summary.time;
    set.station = summary.station;
    set.kind = summary.kind;
    set.takenBack = summary.takenBackBy;
    const QByteArray id = summary.id.toUtf8();
    // Each item once, as the index counted it: lines of a batch that was not committed,
    // or of an article it did not write, are left out.
    std::vector<bool> taken(summary.items.size());
    std::vector<QByteArrayView> v;
    // take finds the indexed item by slot flag and key, refuses a second line for the same item,
    // and copies state and note from the index.
    auto take = [&](bool slot, std::int32_t key, TItemState& state, QString& note) {
        std::size_t pos = 0;
        const TIndexedItem* item = m_index.Item(summary, slot, key, &pos);
        if (!item || taken[pos])
            return false;
        taken[pos] = true;
        state = item->state;
        note = m_index.Note(item->note);
        return true;
    };
    ForEachLine(file, summary.headOffset, summary.itemsEnd, [&](QByteArrayView line, qint64) {
        // Lines not sealed, too short or of another set are skipped.
        if (!SealedFields(line, v) || v.size() < 2 || v[1] != QByteArrayView(id))
            return;
        if (v[0] == QByteArrayView("ART") && v.size() == 9) {
            TJournalArticle a;
            bool ok = false;
            a.artikelid = v[2].toInt(&ok);
            if (!ok || !take(false, a.artikelid, a.state, a.note))
                return;
            ParseSlot(QString::fromLatin1(v[3]), a.oldIh); // checked when the index was read
            ParseSlot(QString::fromLatin1(v[4]), a.oldAh);
            ParseNewSlot(QString::fromLatin1(v[5]), a.newIh);
            ParseNewSlot(QString::fromLatin1(v[6]), a.newAh);
            a.warengruppe = FieldText(v[7]);
            a.artikelbezeichnung = FieldText(v[8]);
            set.articles.push_back(std::move(a));
            return;
        }
        // The remaining records are split without the text after the last tab and matched by type
        // and field count.
        const QStringList f = SplitFields(line.first(line.lastIndexOf('\t')).toByteArray());
        if (f[0] == QLatin1String("KOPF")) {
            TSetStamp::Parse(f.mid(2), set.stamp);
        } else if (f[0] == QLatin1String("SLOT") && f.size() == 5) {
            TFieldReader r;
            TJournalSlot s;
            s.slot = r.Int(f[2]);
            s.oldRate = r.Rate(f[3]);
            s.newRate = r.Rate(f[4]);
            if (r.Ok() && take(true, s.slot, s.state, s.note))
                set.rateSlots.push_back(std::move(s));
        } else if (f[0] == QLatin1String("VERBUNDEN") && f.size() == 6) {
            // Six fields are one connection with an optional start time; four fields are the "?"
            // line Record writes when connections are unknown.
            set.connections.push_back(
                {f[2], f[3], f[4], f[5].isEmpty() ? QDateTime() : QDateTime::fromString(f[5], Qt::ISODateWithMs)});
        } else if (f[0] == QLatin1String("VERBUNDEN") && f.size() == 4) {
            set.connectionsUnknown = f[3];
        } else if (f[0] == QLatin1String("KONTO") && f.size() == 6) {
            TFieldReader r;
            const int slot = r.Int(f[2]);
            const TJournalAccount k{r.Int(f[3]), f[5], r.Rate(f[4])};
            // An account joins the already read slot of its number; one whose slot line is missing
            // or invalid is dropped.
            auto it = std::find_if(set.rateSlots.begin(), set.rateSlots.end(),
                                   [slot](const auto& s) { return s.slot == slot; });
            if (r.Ok() && it != set.rateSlots.end())
                it->accounts.push_back(k);
        }
    });
    return set;
}

const TChangeSet* TJournal::LatestOpen(TPageKind kind)
{
    Refresh();
    const auto& sets = m_index.Sets();
    // Searched from the end: the newest set of this kind that the index allows to take back.
    const auto it = std::find_if(sets.rbegin(), sets.rend(),
                                 [kind](const TSetSummary& s) { return s.kind == kind && s.CanTakeBack(); });
    if (it == sets.rend()) {
        m_latest.reset();
        return nullptr;
    }
    // The cached set is reused while its id and m_readTo are unchanged; any new bytes read cause a
    // reread.
    if (!m_latest || m_latest->id != it->id || m_latestAt != m_readTo) {
        QFile file(m_fileName);
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        m_latest = ReadSet(file, *it);
        m_latestAt = m_readTo;
    }
    // The pointer stays valid until a later call rereads or resets m_latest.
    return m_latest && m_latest->HasOpenItems() ? &*m_latest : nullptr;
}

bool TJournal::CanWrite()
{
    // Goes through every step of a write without adding a record; on an empty or new file this
    // writes the header.
    return Append({});
}

bool TJournal::Append(const QByteArray& heads, const QByteArray& items, const QString& setId)
{
    m_writeFailure.clear();
    if (!m_blocked.isEmpty()) {
        m_writeFailure = m_blocked;
        return false;
    }
    if (!QDir().mkpath(m_directory)) {
        m_writeFailure = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.")
                             .arg(QDir::toNativeSeparators(m_directory));
        return false;
    }
    auto file = std::make_unique<TLockedFile>();
    // The torn tail is cut under the lock, so the new bytes start on a fresh line.
    if (!file->Open(m_fileName, true, m_writeFailure) || !CutTornTail(*file, m_writeFailure))
        return false;
    const qint64 size = file->Size();
    const bool fresh = size == 0;
    QByteArray bytes = fresh ? HeaderLine() : QByteArray();
    bytes += heads;
    // Only items written inside a batch are preceded by a BATCH line; heads never are.
    const bool batch = m_inBatch && !items.isEmpty();
    // Offset of the BATCH line: with size 500 and 120 bytes of header and heads, it is 620.
    const qint64 batchAt = size + bytes.size();
    QString token;
    if (batch) {
        token = NewId();
        // BATCH carries the set id, a new token and the number of item lines, counted by their
        // breaks.
        bytes += records::SealedLine(
            {QStringLiteral("BATCH"), setId, token, QString::number(items.count('\n'))});
    }
    bytes += items;
    if (!bytes.isEmpty() && !file->AppendSynced(bytes, m_writeFailure))
        return false;
    if (fresh) {
        // The file's name must survive a crash as well as its content.
        records::SyncDirectory(m_directory);
    }
    if (batch) {
        // Held until the batch's end is written, or the process ends: while it is held,
        // nobody settles the batch in the writer's place.
        LockByte(file->Handle(), batchAt, false);
        // The whole-file lock is released while the byte lock and the open file live on in
        // m_batches.
        file->Unlock();
        m_batches.push_back({setId, token, std::move(file)});
        if (OnBatchStep)
            OnBatchStep(TBatchStep::Written);
    }
    return true;
}

QByteArray TJournal::StampLine(const TChangeSet& set) const
{
    // The set's own stamp, else the one StampOfNewSets supplies; with neither, no KOPF line.
    const TSetStamp stamp = set.stamp.Empty() && StampOfNewSets ? StampOfNewSets() : set.stamp;
    if (stamp.Empty())
        return {};
    return records::SealedLine(QStringList{QStringLiteral("KOPF"), set.id} + stamp.Fields());
}

bool TJournal::Record(const TChangeSet& set, bool withHead)
{
    QByteArray head;
    if (withHead) {
        head = records::SealedLine({QStringLiteral("SET"), set.id, TimeText(set.time), set.station, KindText(set.kind)});
        head += StampLine(set);
        if (set.intended >= 0)
            head += records::SealedLine({QStringLiteral("UMFANG"), set.id, QString::number(set.intended)});
        const bool own = !set.connections.empty() || !set.connectionsUnknown.isEmpty();
        // A set with connections of its own writes those, otherwise the journal's current ones.
        const QString& unknown = own ? set.connectionsUnknown : m_connectionsUnknown;
        if (!unknown.isEmpty())
            head += records::SealedLine({QStringLiteral("VERBUNDEN"), set.id, QStringLiteral("?"), unknown});
        for (const TJournalConnection& c : own ? set.connections : m_connections)
            head += records::SealedLine({QStringLiteral("VERBUNDEN"), set.id, c.from, c.process, c.user,
                                         c.since.isValid() ? TimeText(c.since) : QString()});
    }
    QByteArray lines;
    for (const TJournalArticle& a : set.articles)
        lines += records::SealedLine(QStringList{QStringLiteral("ART"), set.id} + records::ArticleFields(a));
    for (const TJournalSlot& s : set.rateSlots) {
        lines += records::SealedLine({QStringLiteral("SLOT"), set.id, QString::number(s.slot),
                                      records::RateText(s.oldRate), records::RateText(s.newRate)});
        // Each account follows its slot line, the order ReadSet needs to attach it.
        for (const TJournalAccount& k : s.accounts)
            lines += records::SealedLine({QStringLiteral("KONTO"), set.id, QString::number(s.slot),
                                          QString::number(k.kontonr), records::RateText(k.oldRate),
                                          k.kontobezeichnung});
    }
    return Append(head, lines, set.id);
}

bool TJournal::CloseSet(const QString& setId)
{
    // ENDE goes as a head with no items, so it never opens a batch.
    return Append(records::SealedLine({QStringLiteral("ENDE"), setId}));
}

bool TJournal::RecordTakeBack(const TChangeSet& set, const QString& station, bool withHead,
                              const QDateTime& when, bool asReturn)
{
    QByteArray head;
    if (withHead) {
        // An invalid time means now.
        QStringList fields{QStringLiteral("UNDO"), set.id,
                           TimeText(when.isValid() ? when : QDateTime::currentDateTimeUtc()), station};
        // A field more only for a return: a take-back's head stays as earlier versions wrote it.
        if (asReturn)
            fields << QStringLiteral("RUECKKEHR");
        head = records::SealedLine(fields);
    }
    QByteArray lines;
    auto item = [&lines, &set](const QString& kind, int key, TItemState state, const QString& note) {
        // Only taken-back and skipped items get a line; other states write nothing.
        if (state == TItemState::TakenBack)
            lines += records::SealedLine({QStringLiteral("BACK"), set.id, kind, QString::number(key)});
        else if (state == TItemState::Skipped)
            lines += records::SealedLine({QStringLiteral("SKIP"), set.id, kind, QString::number(key), note});
    };
    for (const TJournalArticle& a : set.articles)
        item(QStringLiteral("ART"), a.artikelid, a.state, a.note);
    for (const TJournalSlot& s : set.rateSlots)
        item(QStringLiteral("SLOT"), s.slot, s.state, s.note);
    // The item lines go as items, so inside a batch they are preceded by a BATCH line.
    return Append(head, lines, set.id);
}

} // namespace records
