/*
 * Offers "für alle Filialen" on a page and carries a change into the other branch offices. A
 * TBranchChoice is a checkbox over a list of the configured entries, all ticked, with the open
 * entry locked and marked "(geöffnet)"; it pushes the widget below it down as it grows and gives
 * that widget its old top back when destroyed. ShowBranchChoice keeps at most one such panel per
 * page and rebuilds it only when the names or the open entry change, and ChosenOtherBranches reads
 * its ticked entries. ChangeInOtherBranches runs the change branch by branch under a modal
 * progress dialog and sums up every branch's result, this one first.
 */
#include "app/pages/BranchChoice.h"

#include "app/pages/BranchProgressLines.h"
#include "data/Configuration.h"
#include "win/Guarded.h"
#include "win/MessageDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QListWidget>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

TBranchChoice::TBranchChoice(const QStringList& names, const QString& current, const QString& notOffered,
                             QWidget* parent)
    : QWidget(parent), m_current(current)
{
    setObjectName(QStringLiteral("pnlBranchChoice"));
    chkAllBranches = new QCheckBox(QStringLiteral("für &alle Filialen"), this);
    chkAllBranches->setObjectName(QStringLiteral("chkAllBranches"));
    chkAllBranches->setAccessibleName(QStringLiteral("für alle Filialen"));
    lstBranches = new QListWidget(this);
    lstBranches->setObjectName(QStringLiteral("lstBranches"));
    lstBranches->setAccessibleName(QStringLiteral("Filialen"));
    lstBranches->setMaximumHeight(110);
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, lstBranches);
        // Every entry starts ticked, so ticking the checkbox alone chooses all other branches.
        item->setCheckState(Qt::Checked);
        // The match ignores letter case. Losing ItemIsUserCheckable is also what keeps the open
        // entry out of OtherBranches, although its state stays Checked.
        if (name.compare(current, Qt::CaseInsensitive) == 0) {
            // The change is made here in any case: the dialog belongs to this branch.
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable & ~Qt::ItemIsEnabled);
            item->setText(name + QStringLiteral(" (geöffnet)"));
        }
    }
    lstBranches->hide();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chkAllBranches);
    layout->addWidget(lstBranches);
    // An empty reason leaves the checkbox enabled.
    SetNotOffered(notOffered);
    // Showing or hiding the list changes this panel's height, so Fit moves the widget below again.
    connect(chkAllBranches, &QCheckBox::toggled, this, [this](bool on) {
        win::Guarded([this, on] {
            lstBranches->setVisible(on);
            Fit();
        });
    });
}

TBranchChoice::~TBranchChoice()
{
    // Puts back the top recorded in KeepAbove, so that the widget below gets its place back once
    // the panel is gone.
    if (m_below) {
        QRect g = m_below->geometry();
        g.setTop(m_belowTop);
        m_below->setGeometry(g);
    }
}

void TBranchChoice::SetNotOffered(const QString& why)
{
    if (!why.isEmpty())
        chkAllBranches->setChecked(false);
    chkAllBranches->setEnabled(why.isEmpty());
    chkAllBranches->setToolTip(why);
    chkAllBranches->setAccessibleDescription(why);
}

void TBranchChoice::KeepAbove(QWidget* below)
{
    // Returning early keeps the first recorded top: reading y() again would take the already moved
    // position.
    if (m_below == below)
        return;
    m_below = below;
    m_belowTop = below->y();
    Fit();
}

void TBranchChoice::Fit()
{
    if (!m_below)
        return;
    // Only the height follows the size hint; the widget below then starts 4 pixels under the panel
    // and keeps its bottom edge.
    resize(width(), sizeHint().height());
    QRect g = m_below->geometry();
    g.setTop(y() + height() + 4);
    m_below->setGeometry(g);
}

QStringList TBranchChoice::OtherBranches() const
{
    QStringList out;
    // With the checkbox off, no branch is chosen, whatever the list items show.
    if (!chkAllBranches->isChecked())
        return out;
    for (int i = 0; i < lstBranches->count(); ++i) {
        const QListWidgetItem* item = lstBranches->item(i);
        if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
            out << item->text();
    }
    return out;
}

QStringList ConfiguredBranches(const data::TProcessInfo& process)
{
    const QString iniFile = data::ConfigurationFileName(process.ProgramFolder);
    return iniFile.isEmpty() ? QStringList() : data::BranchOfficeNames(iniFile);
}

TBranchChoice* ShowBranchChoice(QWidget* page, const QStringList& names, const QString& current,
                                const QRect& area)
{
    auto* shown =
        page->findChild<TBranchChoice*>(QStringLiteral("pnlBranchChoice"), Qt::FindDirectChildrenOnly);
    // The key is the names joined by newlines, then a tab and the open entry. For example, names A
    // and B with A open give "A\nB\tA". An equal key keeps the shown panel and the user's ticks.
    const QString key = names.join(QLatin1Char('\n')) + QLatin1Char('\t') + current;
    if (shown && shown->property("branches").toString() == key)
        return shown;
    // Deleting a null pointer does nothing. Deleting an old panel runs its destructor, which
    // restores the widget below before a new panel can move it.
    delete shown;
    // Without knowing which entry is open, every entry would be an other one.
    if (!TBranchChoice::Offered(names) || current.isEmpty())
        return nullptr;
    auto* choice = new TBranchChoice(names, current, {}, page);
    choice->setProperty("branches", key);
    // A zero height, as the articles page passes, takes the panel's own size hint.
    choice->setGeometry(area.height() > 0
                            ? area
                            : QRect(area.topLeft(), QSize(area.width(), choice->sizeHint().height())));
    choice->show();
    return choice;
}

QStringList ChosenOtherBranches(QWidget* page)
{
    const auto* choice =
        page->findChild<TBranchChoice*>(QStringLiteral("pnlBranchChoice"), Qt::FindDirectChildrenOnly);
    return choice ? choice->OtherBranches() : QStringList();
}

QString OtherBranchesNote(const QStringList& others, bool forArticles)
{
    if (others.isEmpty())
        return {};
    return QStringLiteral("\n\nDanach auch in den Filialen: %1 (%2)")
        .arg(others.join(QStringLiteral(", ")),
             forArticles ? QStringLiteral("jeweils die Artikel, die dort zur Auswahl nach Satz passen")
                         : QStringLiteral("jeweils nur die Sätze, die dort den hier angezeigten Satz "
                                          "haben"));
}

QString HandPickedArticlesNote()
{
    return QStringLiteral(
        "Nur für diese Filiale: die Artikel sind von Hand gewählt, und ihre Nummern bezeichnen "
        "in anderen Filialen nicht dieselben Artikel. Für alle Filialen gilt eine Auswahl mit "
        "„Nach Satz auswählen …“.");
}

QString ArticlesNotOffered(bool anySelected, bool byRule)
{
    // A selection by rate is found anew in each branch, so the offer stands and no reason is
    // given.
    if (byRule)
        return {};
    if (anySelected)
        return HandPickedArticlesNote();
    return QStringLiteral("Für alle Filialen gilt eine Auswahl mit „Nach Satz auswählen …“.");
}

namespace {

QString BranchLine(const data::TBranchRunResult& r, bool planned)
{
    // The written count is formatted in the user's locale, and every outcome uses it the same way.
    const QString count = QLocale().toString(static_cast<qulonglong>(r.written));
    QString line = r.name + QStringLiteral(": ");
    switch (r.outcome) {
    case data::TBranchOutcome::Written:
        line += (planned ? QStringLiteral("vorgemerkt (%1)") : QStringLiteral("geschrieben (%1)")).arg(count);
        break;
    case data::TBranchOutcome::NothingToDo:
        line += QStringLiteral("nichts zu ändern");
        break;
    case data::TBranchOutcome::Failed:
        line += r.written > 0 ? QStringLiteral("teilweise fehlgeschlagen, geschrieben (%1)").arg(count)
                              : QStringLiteral("fehlgeschlagen");
        break;
    case data::TBranchOutcome::Unreachable:
        line += QStringLiteral("nicht erreichbar");
        break;
    case data::TBranchOutcome::Cancelled:
        line += QStringLiteral("abgebrochen, nicht bearbeitet");
        break;
    case data::TBranchOutcome::SameDatabase:
        line += planned ? QStringLiteral("nicht noch einmal vorgemerkt")
                        : QStringLiteral("nicht noch einmal geändert");
        break;
    }
    if (r.returnDue)
        line += QStringLiteral(", Rückkehr am %1 vorgemerkt").arg(r.returnDue->toString(QStringLiteral("dd.MM.yyyy HH:mm")));
    // A reason of several lines is folded into the one line of this branch.
    if (!r.why.isEmpty())
        line += QStringLiteral(" – ") + QString(r.why).replace(QLatin1Char('\n'), QStringLiteral("; "));
    for (const QString& s : r.skipped)
        line += QStringLiteral("\n    übersprungen: ") + s;
    for (const QString& f : r.failed)
        line += QStringLiteral("\n    nicht geschrieben: ") + f;
    if (!r.journalFailure.isEmpty())
        line += QStringLiteral("\n    Protokolldatei: ") + r.journalFailure;
    if (!r.returnFailure.isEmpty())
        line += QStringLiteral("\n    Rückkehr nicht vorgemerkt: ") + r.returnFailure;
    return line;
}

} // namespace

TBranchSummary DescribeBranchResults(const std::vector<data::TBranchRunResult>& results, bool planned)
{
    TBranchSummary s;
    QStringList lines;
    int done = 0;
    int branches = 0;
    for (const data::TBranchRunResult& r : results) {
        lines << BranchLine(r, planned);
        // A second entry of one database is no branch of its own: the change was made there.
        if (r.outcome == data::TBranchOutcome::SameDatabase)
            continue;
        ++branches;
        // A branch counts as whole only when it was written or had nothing to do, and nothing was
        // skipped or failed, including the journal and the planned return.
        const bool whole =
            (r.outcome == data::TBranchOutcome::Written || r.outcome == data::TBranchOutcome::NothingToDo) &&
            r.skipped.isEmpty() && r.failed.isEmpty() && r.journalFailure.isEmpty() && r.returnFailure.isEmpty();
        // Once one counted branch is not whole, the summary is no longer clean.
        s.clean = s.clean && whole;
        if (r.outcome == data::TBranchOutcome::Written)
            ++done;
    }
    // For example, this branch written plus one other written and one unreachable gives "in 2 von
    // 3".
    s.headline = (planned ? QStringLiteral("Die Änderung ist in %1 von %2 Filialen vorgemerkt.")
                          : QStringLiteral("Die Änderung ist in %1 von %2 Filialen gespeichert."))
                     .arg(QLocale().toString(done), QLocale().toString(branches));
    if (!s.clean)
        s.headline += QStringLiteral("\r\nNicht alles wurde ausgeführt, siehe Details.");
    s.details = lines.join(QLatin1Char('\n'));
    return s;
}

void ChangeInOtherBranches(QWidget* parent, const data::TProcessInfo& process,
                           const data::TBranchChange& change, const QStringList& others,
                           const data::TBranchRunResult& here)
{
    // The maximum is the number of other branches; each result then sets the value to its index
    // plus one.
    QProgressDialog progress(QStringLiteral("Filialen werden bearbeitet …"), QString(), 0,
                             static_cast<int>(others.size()), parent);
    progress.setObjectName(QStringLiteral("dlgBranchProgress"));
    progress.setWindowTitle(QStringLiteral("Für alle Filialen"));
    progress.setAccessibleName(QStringLiteral("Für alle Filialen"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    // Without these, reaching the maximum would hide or reset the dialog before the last line
    // could be read.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"));
    cancel->setObjectName(QStringLiteral("btnBranchCancel"));
    cancel->setAccessibleName(QStringLiteral("Abbrechen"));
    cancel->setFocusPolicy(Qt::NoFocus); // Escape cancels
    progress.setCancelButton(cancel);
    progress.show();

    const bool planned = change.due.has_value();
    TBranchProgressLines lines(others);
    progress.setLabelText(lines.Text());
    data::TMultiBranchRun run(process, change);
    run.DoneIn = here.name;
    // Events are handled for up to 20 milliseconds, which keeps the dialog painted and Escape
    // working while a branch is busy.
    run.OnBusy = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
    run.StopWanted = [&progress] { return progress.wasCanceled(); };
    run.OnProgress = [&progress](const data::TBranchProgress&) {
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    run.OnState = [&](int index, data::TBranchState state, std::size_t written) {
        lines.SetState(index, state, written);
        progress.setLabelText(lines.Text());
    };
    run.OnResult = [&](int index, const data::TBranchRunResult& r) {
        // Only the first line of the branch's text is kept, after "name: ". For example, "B:
        // fehlgeschlagen – x\n    nicht geschrieben: y" becomes "fehlgeschlagen – x".
        lines.SetEnd(
            index, BranchLine(r, planned).section(QLatin1Char('\n'), 0, 0).section(QStringLiteral(": "), 1));
        progress.setLabelText(lines.Text());
        progress.setValue(index + 1);
    };
    // The result here comes first, so the summary's totals and lines include the open branch.
    std::vector<data::TBranchRunResult> results{here};
    for (data::TBranchRunResult& r : run.Run(others))
        results.push_back(std::move(r));
    progress.close();

    // A summary that is not clean is shown as a warning, with every branch's line in the details.
    const TBranchSummary summary = DescribeBranchResults(results, planned);
    win::MessageDlg(summary.headline, summary.clean ? win::MsgKind::Information : win::MsgKind::Warning,
                    win::MsgButtons::Ok, win::MsgResult::Ok, summary.details);
}

} // namespace app
