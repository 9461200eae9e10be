#pragma once

#include "data/MultiBranch.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QCheckBox;
class QListWidget;
class QWidget;

namespace app {

// "für alle Filialen" in a dialog that makes a change: the box and, while it is ticked, the
// branch offices of [Filialen] with a check box each. The open branch is always part of the
// change (ticked, fixed); the others start ticked.
class TBranchChoice : public QWidget
{
public:
    // `notOffered`: why the change is for the open branch only (the box is disabled and says
    // so as its tooltip); empty: offered.
    TBranchChoice(const QStringList& names, const QString& current, const QString& notOffered,
                  QWidget* parent);
    ~TBranchChoice() override;

    // Offers the choice anew (`why` empty) or takes it back, unticked, saying why.
    void SetNotOffered(const QString& why);
    // Keeps `below` starting just under the choice, its bottom where it is, as the list shows
    // and hides; given back its top when the choice goes.
    void KeepAbove(QWidget* below);

    // The branches besides the open one that were chosen; none while the box is not ticked.
    QStringList OtherBranches() const;

    // Offered only where [Filialen] holds more than the open branch.
    static bool Offered(const QStringList& names) { return names.size() >= 2; }

private:
    void Fit();

    QCheckBox* chkAllBranches;
    QListWidget* lstBranches;
    QString m_current;
    QPointer<QWidget> m_below;
    int m_belowTop = 0;
};

// The entries of [Filialen] of the process's configuration, in file order.
QStringList ConfiguredBranches(const data::TProcessInfo& process);

// The choice on a page, beside its "Ändern", at `area` (a height of 0: as high as it needs):
// made (or made anew) for `names` when they offer it, removed when they do not; the one shown.
TBranchChoice* ShowBranchChoice(QWidget* page, const QStringList& names, const QString& current,
                                const QRect& area);
// The other branches ticked there; none without the choice.
QStringList ChosenOtherBranches(QWidget* page);
// The save question's details say where else the change goes; empty for none.
QString OtherBranchesNote(const QStringList& others, bool forArticles = false);

// Why a hand-ticked article list is for the open branch only.
QString HandPickedArticlesNote();
// Why the articles page's choice is not offered; empty when it is (a selection by rate).
QString ArticlesNotOffered(bool anySelected, bool byRule);

// Runs `change` in `others` with a progress window and "Abbrechen", then tells one summary:
// the open branch (`here`, already done by the window's own module) and each other branch.
// `planned`: the change was planned, not carried out.
void ChangeInOtherBranches(QWidget* parent, const data::TProcessInfo& process,
                           const data::TBranchChange& change, const QStringList& others,
                           const data::TBranchRunResult& here);

// The summary's headline and its details, per branch: written, skipped (named), failed,
// unreachable.
struct TBranchSummary
{
    QString headline;
    QString details;
    bool clean = true;
};
TBranchSummary DescribeBranchResults(const std::vector<data::TBranchRunResult>& results, bool planned);

} // namespace app
