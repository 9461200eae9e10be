#pragma once

#include "data/BranchRunner.h"

#include <QString>
#include <QStringList>

#include <cstddef>

namespace app {

// The progress window's picture of a run over several branches: one line per branch in the
// ini's order, whatever order they are worked on in, each with its state and, while it
// works, what it has written so far.
class TBranchProgressLines
{
public:
    explicit TBranchProgressLines(const QStringList& names);

    void SetState(int index, data::TBranchState state, std::size_t written = 0);
    // The branch's end, in the summary's words.
    void SetEnd(int index, const QString& text);
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }

    static QString StateText(data::TBranchState state, std::size_t written);

private:
    QStringList m_names;
    QStringList m_lines;
};

} // namespace app
