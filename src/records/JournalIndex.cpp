/*
 * Builds an in-memory index of the journal from its lines, with one call to Add per whole line in
 * file order. A line counts only if it ends in a checksum field. Such lines are either applied to
 * a set summary at once (SET opens one, ART and SLOT add items, BACK and SKIP change their state,
 * the others only widen the set's extent) or, after a BATCH line, held in m_pending until a DONE
 * applies them or a DROP discards them. Lines failing the checksum or the shape checks are charged
 * as damage to the set they most likely belong to.
 */
#include "records/JournalIndex.h"

#include "records/RecordLines.h"

#include <algorithm>

namespace records {

namespace {

bool Is(QByteArrayView field, const char* text)
{
    return field == QByteArrayView(text);
}

// Parses an integer and folds the result into `ok`: once one field of a line has failed, `ok`
// stays false, so a line's fields can be read in a row and tested once.
std::int32_t IntOf(QByteArrayView field, bool& ok)
{
    bool good = false;
    const int v = field.toInt(&good);
    ok = ok && good;
    return v;
}

// An old slot is either the literal "-" or a whole number.
bool IsSlot(QByteArrayView field)
{
    bool ok = true;
    [[maybe_unused]] const int value = IntOf(field, ok);
    return Is(field, "-") || ok;
}

bool IsNewSlot(QByteArrayView field)
{
    bool ok = true;
    [[maybe_unused]] const int value = IntOf(field, ok);
    return Is(field, "=") || ok;
}

bool IsRate(QByteArrayView field)
{
    bool ok = false;
    [[maybe_unused]] const double value = field.toDouble(&ok);
    return ok;
}

QString Text(QByteArrayView field)
{
    return FieldText(field);
}

// Anything but ISO date and time with milliseconds gives an invalid time, which Apply rejects.
QDateTime TimeOf(QByteArrayView field)
{
    return QDateTime::fromString(QString::fromLatin1(field), Qt::ISODateWithMs);
}

// A set's id as the tool makes it: the time to the millisecond, a dash, four hex digits.
bool LooksLikeId(QByteArrayView field)
{
    return field.size() == 22 && field[17] == '-';
}

} // namespace

TJournalArticle ArticleOfFields(const QStringList& f, bool& ok)
{
    TFieldReader r;
    TJournalArticle a;
    static_cast<TArticleChange&>(a) = ReadArticleFields(f, 2, r);
    ok = r.Ok();
    return a;
}

// Checks the seal, then splits the line at its tabs: the last field must be exactly four
// lower-case hex digits equal to LineChecksum of everything before that tab, highest digit first
// (a sum of 0x1a2f must read "1a2f"). The views point into `line`, and on a mismatch `fields`
// stays empty.
bool SealedFields(QByteArrayView line, std::vector<QByteArrayView>& fields)
{
    fields.clear();
    const qsizetype tab = line.lastIndexOf('\t');
    if (tab < 0 || line.size() - tab - 1 != 4)
        return false;
    const QByteArrayView payload = line.first(tab);
    static const char digits[] = "0123456789abcdef";
    const quint16 sum = LineChecksum(payload);
    for (int i = 0; i < 4; ++i)
        if (line[tab + 1 + i] != digits[(sum >> (12 - 4 * i)) & 0xF])
            return false;
    qsizetype from = 0;
    for (;;) {
        const qsizetype next = payload.indexOf('\t', from);
        if (next < 0) {
            fields.push_back(payload.sliced(from));
            return true;
        }
        fields.push_back(payload.sliced(from, next - from));
        from = next + 1;
    }
}

void TJournalIndex::Clear()
{
    *this = TJournalIndex();
}

// Returns the set's position in m_sets, or -1 for an id not indexed.
int TJournalIndex::SetOf(QByteArrayView id) const
{
    // Lines of one set mostly follow each other: the last one found is tried first.
    if (m_lastFound >= 0 && m_idBytes[static_cast<std::size_t>(m_lastFound)] == id)
        return m_lastFound;
    // fromRawData wraps the view's bytes without copying them; a miss leaves the cached position
    // as it was.
    const int n = m_byId.value(QByteArray::fromRawData(id.data(), id.size()), -1);
    if (n >= 0)
        m_lastFound = n;
    return n;
}

const TSetSummary* TJournalIndex::Find(const QString& id) const
{
    const int n = SetOf(id.toLatin1());
    return n < 0 ? nullptr : &m_sets[n];
}

// Keeps each distinct skip note once and hands out its position, so items store a 16-bit number
// instead of the text; once 0xFFFF notes are kept, any new note gets number 0.
std::uint16_t TJournalIndex::NoteNumber(const QString& note)
{
    const auto it = std::find(m_notes.begin(), m_notes.end(), note);
    if (it != m_notes.end())
        return static_cast<std::uint16_t>(it - m_notes.begin());
    if (m_notes.size() >= 0xFFFF)
        return 0;
    m_notes.push_back(note);
    return static_cast<std::uint16_t>(m_notes.size() - 1);
}

// Binary search over items ordered by kind (articles before slots), then key. They are sorted only
// on the first lookup after addItem saw one out of order; the stable sort keeps equal entries in
// file order.
TIndexedItem* TJournalIndex::FindItem(TSetSummary& set, bool slot, std::int32_t key, std::size_t* position)
{
    auto less = [](const TIndexedItem& a, const TIndexedItem& b) {
        return a.slot != b.slot ? a.slot < b.slot : a.key < b.key;
    };
    if (!set.itemsSorted) {
        std::stable_sort(set.items.begin(), set.items.end(), less);
        set.itemsSorted = true;
    }
    TIndexedItem probe;
    probe.slot = slot;
    probe.key = key;
    const auto it = std::lower_bound(set.items.begin(), set.items.end(), probe, less);
    if (it == set.items.end() || it->slot != slot || it->key != key)
        return nullptr;
    if (position)
        *position = static_cast<std::size_t>(it - set.items.begin());
    return &*it;
}

// Goes through FindItem, so this lookup may also reorder the set's items.
const TIndexedItem* TJournalIndex::Item(const TSetSummary& set, bool slot, std::int32_t key, std::size_t* position)
{
    return FindItem(const_cast<TSetSummary&>(set), slot, key, position);
}

void TJournalIndex::Damage(const std::vector<QByteArrayView>& f, bool sealed, qint64 number)
{
    // A damaged line counts against the set it names. A sealed line naming no known set,
    // or a damaged head, belongs to a set whose head is lost: only its id can be told.
    // Otherwise the name itself may be the damaged part: the line counts against the set
    // begun last before it.
    TDamagedLine d;
    d.number = number;
    // For example, a sealed line naming a set id not yet indexed keeps that id in namedId; an
    // unsealed ART line with a garbled id falls to the set opened last.
    if (f.size() >= 2)
        d.set = SetOf(f[1]);
    if (d.set < 0 && f.size() >= 2 && (sealed || (Is(f[0], "SET") && LooksLikeId(f[1]))))
        d.namedId = QString::fromUtf8(f[1]);
    else if (d.set < 0)
        d.set = m_lastHead;
    if (d.set >= 0)
        m_sets[d.set].damagedLines.push_back(number);
    m_damaged.push_back(d);
}

// `offset` is where the line starts in the file and `number` is its line number.
void TJournalIndex::Add(QByteArrayView line, qint64 offset, qint64 number)
{
    std::vector<QByteArrayView> f;
    const bool sealed = SealedFields(line, f);
    if (!sealed) {
        // A damaged line within a batch is still one of its lines: the count stays right.
        if (!m_filling.isEmpty() && --m_pending[m_filling].expected <= 0)
            m_filling.clear();
        // An unsealed line leaves `f` empty, so its first two tab-separated fields are cut out
        // here, enough for Damage to look for a set id.
        if (f.empty()) {
            // The fields of a line that does not open, for telling where it belongs.
            const QByteArrayView text = line;
            qsizetype from = 0;
            for (int i = 0; i < 2; ++i) {
                const qsizetype next = text.indexOf('\t', from);
                f.push_back(next < 0 ? text.sliced(from) : text.sliced(from, next - from));
                if (next < 0)
                    break;
                from = next + 1;
            }
        }
        Damage(f, false, number);
        return;
    }
    // While a batch is filling, its next sealed lines are stored verbatim, of whatever kind, until
    // its count is used up; only Resolve applies them.
    if (!m_filling.isEmpty()) {
        TPendingLines& batch = m_pending[m_filling];
        batch.lines.push_back({line.toByteArray(), offset, number});
        if (--batch.expected <= 0)
            m_filling.clear();
        return;
    }
    // A BATCH line names the set, the token and how many lines follow; a count that is not a
    // positive number falls through to damage.
    if (Is(f[0], "BATCH") && f.size() == 4) {
        bool ok = true;
        const int count = IntOf(f[3], ok);
        if (ok && count > 0) {
            TPendingLines batch;
            batch.setId = QString::fromUtf8(f[1]);
            batch.token = QString::fromUtf8(f[2]);
            batch.offset = offset;
            batch.expected = count;
            m_filling = batch.token;
            m_pending[batch.token] = std::move(batch);
            return;
        }
    } else if ((Is(f[0], "DONE") && (f.size() == 3 || f.size() == 4)) || (Is(f[0], "DROP") && f.size() == 3)) {
        Resolve(f, Is(f[0], "DONE"));
        return;
    } else if (Is(f[0], "DEFEKT") && f.size() >= 2) {
        bool ok = true;
        const qint64 n = IntOf(f[1], ok);
        if (ok) {
            m_marked.insert(n);
            return;
        }
    } else if (Apply(f, line, offset, number)) {
        return;
    }
    Damage(f, true, number);
}

// Ends a pending batch by its token: DROP forgets its lines, and DONE applies them in their order,
// as if they had been read where they stand.
void TJournalIndex::Resolve(const std::vector<QByteArrayView>& f, bool apply)
{
    const auto it = m_pending.find(QString::fromUtf8(f[2]));
    if (it == m_pending.end())
        return; // told twice (two processes settled it): the first one counts
    TPendingLines batch = std::move(it->second);
    m_pending.erase(it);
    if (m_filling == batch.token)
        m_filling.clear();
    if (!apply)
        return;
    // Articles the commit did not write, found when the batch was settled after a crash.
    QSet<std::int32_t> notWritten;
    // The fourth field lists ids separated by commas: "12,40" leaves out the ART lines of articles
    // 12 and 40. Empty pieces are ignored.
    if (f.size() == 4)
        for (const QByteArray& id : f[3].toByteArray().split(','))
            if (!id.isEmpty())
                notWritten.insert(id.toInt());
    std::vector<QByteArrayView> g;
    for (const TPendingLines::TLine& l : batch.lines) {
        SealedFields(l.text, g);
        if (!notWritten.isEmpty() && Is(g[0], "ART") && g.size() > 2 && notWritten.contains(g[2].toInt()))
            continue;
        if (!Apply(g, l.text, l.offset, l.number))
            Damage(g, true, l.number);
    }
}

// Applies one sealed line and returns false when its kind, field count or values do not fit; the
// callers then count the line as damage.
bool TJournalIndex::Apply(const std::vector<QByteArrayView>& f, QByteArrayView line, qint64 offset, qint64 number)
{
    Q_UNUSED(number);
    if (f.size() < 2)
        return false;
    // The byte just past the line and its newline: a 30-byte line at offset 100 ends at 131.
    // itemsEnd keeps the largest such end of the set.
    const qint64 end = offset + line.size() + 1;
    if (Is(f[0], "SET")) {
        // A head whose id is already indexed is refused, so a repeated SET never replaces the
        // first one.
        if (f.size() != 5 || SetOf(f[1]) >= 0)
            return false;
        TSetSummary set;
        set.id = QString::fromUtf8(f[1]);
        set.time = TimeOf(f[2]);
        set.station = Text(f[3]);
        if (!set.time.isValid() || (!Is(f[4], "ALLGEMEIN") && !Is(f[4], "ARTIKEL")))
            return false;
        set.kind = Is(f[4], "ALLGEMEIN") ? TPageKind::General : TPageKind::Articles;
        set.headOffset = offset;
        set.itemsEnd = end;
        // From here on, lines that name no known set are charged to this one.
        m_lastHead = static_cast<int>(m_sets.size());
        m_byId.insert(f[1].toByteArray(), m_lastHead);
        m_idBytes.push_back(f[1].toByteArray());
        m_sets.push_back(std::move(set));
        return true;
    }
    const int n = SetOf(f[1]);
    if (n < 0)
        return false;
    TSetSummary& set = m_sets[n];
    bool ok = true;
    // Appends an open item; if it does not follow the last one in (kind, key) order, the set is
    // marked unsorted, so FindItem sorts before its next search.
    auto addItem = [&set, end](bool slot, std::int32_t key) {
        TIndexedItem item;
        item.slot = slot;
        item.key = key;
        if (!set.items.empty()) {
            const TIndexedItem& last = set.items.back();
            if (last.slot != slot ? last.slot > slot : last.key >= key)
                set.itemsSorted = false;
        }
        set.items.push_back(item);
        ++set.open;
        set.itemsEnd = std::max(set.itemsEnd, end);
    };
    if (Is(f[0], "ART") && f.size() == 9) {
        const std::int32_t key = IntOf(f[2], ok);
        if (!ok || !IsSlot(f[3]) || !IsSlot(f[4]) || !IsNewSlot(f[5]) || !IsNewSlot(f[6]))
            return false;
        addItem(false, key);
        ++set.articles;
        return true;
    }
    if (Is(f[0], "SLOT") && f.size() == 5) {
        const std::int32_t key = IntOf(f[2], ok);
        if (!ok || !IsRate(f[3]) || !IsRate(f[4]))
            return false;
        addItem(true, key);
        ++set.rates;
        return true;
    }
    // An account line holds only after the SLOT line of the slot it names in the same set.
    if (Is(f[0], "KONTO") && f.size() == 6) {
        const std::int32_t slot = IntOf(f[2], ok);
        IntOf(f[3], ok);
        if (!ok || !IsRate(f[4]) || !FindItem(set, true, slot))
            return false;
        set.itemsEnd = std::max(set.itemsEnd, end);
        return true;
    }
    // Who else was connected when a plan's run wrote the set (or "?" and why not known).
    if (Is(f[0], "VERBUNDEN") && (f.size() == 6 || (f.size() == 4 && Is(f[2], "?")))) {
        set.itemsEnd = std::max(set.itemsEnd, end);
        return true;
    }
    if (Is(f[0], "KOPF") && (f.size() == 3 || f.size() == 8)) {
        // Who made the set and the rates then: read with its items, nothing to index.
        set.itemsEnd = std::max(set.itemsEnd, end);
        return true;
    }
    if (Is(f[0], "UMFANG") && f.size() == 3) {
        const std::int32_t intended = IntOf(f[2], ok);
        if (!ok || intended < 0)
            return false;
        set.intended = intended;
        set.itemsEnd = std::max(set.itemsEnd, end);
        return true;
    }
    if (Is(f[0], "ENDE") && f.size() == 2) {
        set.closed = true;
        return true;
    }
    // The head of a take-back; a fifth field RUECKKEHR marks it as a return.
    if (Is(f[0], "UNDO") && (f.size() == 4 || (f.size() == 5 && Is(f[4], "RUECKKEHR")))) {
        const QDateTime t = TimeOf(f[2]);
        if (!t.isValid())
            return false;
        set.takenBackBy.push_back({t, Text(f[3]), f.size() == 5});
        return true;
    }
    if ((Is(f[0], "BACK") && f.size() == 4) || (Is(f[0], "SKIP") && f.size() == 5)) {
        const std::int32_t key = IntOf(f[3], ok);
        if (!ok || (!Is(f[2], "ART") && !Is(f[2], "SLOT")))
            return false;
        TIndexedItem* item = FindItem(set, Is(f[2], "SLOT"), key);
        // The item's own line may be the damaged one of its set: this line is whole, and
        // only that one is named.
        if (!item)
            return set.Damaged();
        if (item->state == TItemState::Open) {
            // Two take-backs that both wrote the same item count it once.
            --set.open;
            if (Is(f[0], "BACK")) {
                item->state = TItemState::TakenBack;
                ++set.takenBack;
            } else {
                item->state = TItemState::Skipped;
                item->note = NoteNumber(Text(f[4]));
                ++set.skipped;
            }
        }
        return true;
    }
    // Unknown kinds and wrong field counts end here and count as damage in Add or Resolve.
    return false;
}

} // namespace records
