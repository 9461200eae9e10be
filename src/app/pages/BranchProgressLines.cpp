/*
 * Keeps one text line per branch, in the order of the names given, and rebuilds a line as "name:
 * text" each time its state or end is set. Text joins the lines with line feeds. The constructor
 * marks every branch as waiting, so each has its line from the start.
 */
#include "app/pages/BranchProgressLines.h"

#include <QLocale>

namespace app {

TBranchProgressLines::TBranchProgressLines(const QStringList& names) : m_names(names)
{
    for (qsizetype i = 0; i < names.size(); ++i)
        SetState(static_cast<int>(i), data::TBranchState::Waiting);
}

// Only turns the state into words; the bounds check and the storing are SetEnd's.
void TBranchProgressLines::SetState(int index, data::TBranchState state, std::size_t written)
{
    SetEnd(index, StateText(state, written));
}

void TBranchProgressLines::SetEnd(int index, const QString& text)
{
    // An index outside the names is ignored, so the list never grows past them.
    if (index < 0 || index >= m_names.size())
        return;
    // Pads with empty lines so a higher index can be set first. Example: with names A and B and no
    // lines yet, SetEnd(1, "fertig") adds two lines and sets the second to "B: fertig".
    while (m_lines.size() <= index)
        m_lines << QString();
    m_lines[index] = m_names[index] + QStringLiteral(": ") + text;
}

QString TBranchProgressLines::StateText(data::TBranchState state, std::size_t written)
{
    switch (state) {
    case data::TBranchState::Waiting:
        return QStringLiteral("wartet");
    case data::TBranchState::Opening:
        return QStringLiteral("wird geöffnet …");
    case data::TBranchState::Working:
        // The count shows only once something was written, with the locale's digit grouping; a
        // count of 0 reads "in Arbeit …".
        return written > 0 ? QStringLiteral("in Arbeit, %1 geschrieben …")
                                 .arg(QLocale().toString(static_cast<qulonglong>(written)))
                           : QStringLiteral("in Arbeit …");
    case data::TBranchState::Done:
        return QStringLiteral("fertig");
    case data::TBranchState::Failed:
        return QStringLiteral("fehlgeschlagen");
    case data::TBranchState::LeftBehind:
        return QStringLiteral("keine Antwort, aufgegeben");
    case data::TBranchState::Cancelled:
        return QStringLiteral("abgebrochen");
    }
    // Reached only for a value outside the listed states; it gives an empty text.
    return {};
}

} // namespace app
