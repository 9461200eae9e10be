#pragma once

#include <QDateTime>
#include <QString>

class QWidget;

namespace data {
class TMainDM;
}

namespace app {

// "Rückkehr verschieben …" for the planned return `returnId` (now due at `current`): a new
// minute, or "Keine Rückkehr" when the law made the change permanent. False when nothing was
// moved (cancelled; a refusal is told).
bool AskAndMoveReturn(QWidget* parent, data::TMainDM& session, const QString& returnId, const QDateTime& current);

} // namespace app
