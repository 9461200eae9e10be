// The journal's batches written before their commit: their end, and the settling of those a
// crash left without one.

#include "records/Journal.h"

#include "records/RecordLines.h"

#include <QFile>

namespace records {

TSetStamp TJournal::StampOf(const TSetSummary& summary) const
{
    // Written with the set's head, right after its SET line: a few lines are read, not the set.
    TSetStamp stamp;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(summary.headOffset))
        return stamp;
    for (int n = 0; n < 3 && !file.atEnd(); ++n) {
        QByteArray line = file.readLine(64 * 1024);
        if (line.endsWith('\n'))
            line.chop(1);
        const std::optional<QStringList> f = OpenSealedLine(line);
        if (f && f->size() >= 3 && f->at(0) == QLatin1String("KOPF") && f->at(1) == summary.id) {
            TSetStamp::Parse(f->mid(2), stamp);
            break;
        }
    }
    return stamp;
}

void TJournal::BeginBatch()
{
    m_inBatch = true;
}

bool TJournal::EndBatch(bool committed)
{
    m_inBatch = false;
    if (m_batches.empty())
        return true;
    if (OnBatchStep)
        OnBatchStep(TBatchStep::Committing);
    QByteArray lines;
    for (const TBatchHold& b : m_batches)
        lines += records::SealedLine({committed ? QStringLiteral("DONE") : QStringLiteral("DROP"), b.setId, b.token});
    // Should this fail, the batch stays pending, and is settled against the rows once this
    // process has let go of it.
    const bool ok = Append(lines);
    m_batches.clear();
    return ok;
}

std::vector<TPendingBatch> TJournal::ClaimPending()
{
    Refresh();
    for (const auto& [token, pending] : m_index.Pending()) {
        if (m_claims.count(token))
            continue;
        auto file = std::make_unique<TLockedFile>();
        QString failure;
        if (!file->Open(m_fileName, false, failure))
            continue;
        file->Unlock();
        // Its writer still holds it: the batch is under way.
        if (LockByte(file->Handle(), pending.offset, false))
            m_claims[token] = std::move(file);
    }
    // Read once more: a batch whose end was written just before its claim is no longer
    // pending.
    Refresh();
    std::vector<TPendingBatch> out;
    for (auto it = m_claims.begin(); it != m_claims.end();) {
        const auto p = m_index.Pending().find(it->first);
        if (p == m_index.Pending().end()) {
            it = m_claims.erase(it);
            continue;
        }
        TPendingBatch batch;
        batch.setId = p->second.setId;
        batch.token = p->first;
        if (const TSetSummary* summary = m_index.Find(batch.setId))
            batch.slotRates = StampOf(*summary).slotRates;
        for (const TPendingLines::TLine& l : p->second.lines) {
            const auto f = records::OpenSealedLine(l.text);
            if (!f || f->isEmpty())
                continue;
            bool ok = true;
            if (f->at(0) == QLatin1String("ART") && f->size() == 9) {
                TJournalArticle a = ArticleOfFields(*f, ok);
                if (ok)
                    batch.articles.push_back(std::move(a));
            } else {
                batch.takeBack = true;
            }
        }
        out.push_back(std::move(batch));
        ++it;
    }
    return out;
}

bool TJournal::Settle(const TPendingBatch& batch, const std::vector<std::int32_t>& notWritten)
{
    QByteArray line;
    if (batch.takeBack || notWritten.size() >= batch.articles.size()) {
        line = records::SealedLine({QStringLiteral("DROP"), batch.setId, batch.token});
    } else {
        QStringList ids;
        for (const std::int32_t id : notWritten)
            ids << QString::number(id);
        QStringList fields{QStringLiteral("DONE"), batch.setId, batch.token};
        if (!ids.isEmpty())
            fields << ids.join(QLatin1Char(','));
        line = records::SealedLine(fields);
    }
    const bool ok = Append(line);
    m_claims.erase(batch.token);
    return ok;
}

void TJournal::ReleaseClaims()
{
    m_claims.clear();
}

} // namespace records
