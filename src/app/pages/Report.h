#pragma once

class QWidget;

namespace data {
class TMainDM;
}

namespace app {

// "Bericht …" on each page: the report dialog over the journal and the plans of the
// session's database.
void ShowReportDialog(QWidget* parent, data::TMainDM& session);

} // namespace app
