/*
 * Opens the tool's main window for the benchmarks and closes it again. The constructor sets up the
 * start info, makes every message box answer Cancel and waits up to 30 seconds for the window to
 * reach edit mode; the destructor deletes the window and clears the answers.
 */
#include "ToolWindow.h"
#include "WindowControls.h"

#include "app/MainForm.h"
#include "widgets/PageControl.h"
#include "win/MessageDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <stdexcept>

namespace bench {

ToolWindow::ToolWindow(const QString& programFolder)
{
    m_info.ProgramFolder =
        programFolder.endsWith(QLatin1Char('/')) ? programFolder : programFolder + QLatin1Char('/');
    m_info.ComputerName = QStringLiteral("Kasse1");
    m_info.UserName = QStringLiteral("techniker");
    m_info.Separator = QLatin1Char('/');
    // A box nobody expected counts as closed instead of waiting for a click.
    win::setAnswerAllWith(win::MsgResult::Cancel);
    QApplication::setQuitOnLastWindowClosed(false);

    m_frm = new app::TMainFrm(m_info);
    m_frm->show();
    QElapsedTimer timer;
    timer.start();
    // Polls every 20 ms, stopping early once any message box has been shown.
    while (!m_frm->EditMode() && timer.elapsed() < 30000 && win::shownMessages().isEmpty())
        QTest::qWait(20);
    if (!m_frm->EditMode())
        throw std::runtime_error("the tool's window did not open the database");
}

ToolWindow::~ToolWindow()
{
    delete m_frm;
    win::clearAnswers();
}

void ToolWindow::requestPage(int page)
{
    testsupport::pgcVatRates(m_frm)->requestPage(page);
    if (testsupport::pgcVatRates(m_frm)->currentIndex() != page)
        throw std::runtime_error("the page did not change");
}

void ToolWindow::paint()
{
    m_frm->repaint();
}

} // namespace bench
