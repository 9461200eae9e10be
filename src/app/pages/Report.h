#pragma once

#include <QString>

class QWidget;

namespace data {
class TMainDM;
}

namespace app {

// "Bericht …" on each page: the report dialog over the journal and the plans of the
// session's database.
void ShowReportDialog(QWidget* parent, data::TMainDM& session);

// "Rückkehr vormerken …" for the change set `setId`: the minute asked, the return planned
// and told.
void PlanReturnAsked(QWidget* parent, data::TMainDM& session, const QString& setId);

} // namespace app
