#pragma once

#include "vat/RateRule.h"

#include <QDialog>
#include <QHash>

class QLabel;
class QListWidget;
class QPushButton;

namespace vat {
class TArticlesTable;
class TVatRatesListSource;
class TSlotChoiceList;
} // namespace vat
namespace widgets {
class TDBLookupComboBox;
}

namespace app {

// "Nach Satz auswählen …": the slotList each side must hold and the product groups to look
// in, with the count of the available articles that match while the user chooses. Moving
// them is the caller's, once the dialog is accepted.
class TRateSelectDialog : public QDialog
{
    Q_OBJECT
public:
    // `longGroups`: whole names of the groups the list holds cut, by their cut name.
    TRateSelectDialog(QWidget* parent, const vat::TArticlesTable& articles, vat::TVatRatesListSource* slotList,
                      const QHash<QString, QString>& longGroups);

    vat::TRateRule Rule() const;
    std::size_t MatchCount() const { return m_count; }

    widgets::TDBLookupComboBox* cmbInHouse = nullptr;
    widgets::TDBLookupComboBox* cmbOutOfHouse = nullptr;
    QListWidget* lstGroups = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // "312 Artikel passen".
    static QString CountCaption(std::size_t count);

private:
    void UpdateCount();

    const vat::TArticlesTable& m_articles;
    std::size_t m_count = 0;
};

} // namespace app
