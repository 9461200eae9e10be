#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QComboBox;
class QLabel;
class QToolButton;

namespace app {

class TPageHost;

// "Filiale:" in the corner of the tab bar: the branch office in use, choosing another entry
// of [Filialen], and "Alle Filialen", what every branch office holds.
class TBranchBox : public QWidget
{
    Q_OBJECT
public:
    TBranchBox(TPageHost& host, QWidget* parent);

    // Every entry of [Filialen] in file order, `current` chosen; disabled with one entry.
    void ShowBranchOffices(const QStringList& names, const QString& current);
    // The box as part of the window's Tab round.
    QWidget* TabStop() const;
    // "Alle Filialen".
    void actAllBranchesExecute();

private:
    void cbxFilialeActivated(int index);

    TPageHost& m_host;
    QLabel* lblFiliale = nullptr;
    QComboBox* cbxFiliale = nullptr;
    QAction* actAllBranches = nullptr;
    QToolButton* btnAllBranches = nullptr;
    QStringList m_names;
    QString m_current;
};

} // namespace app
