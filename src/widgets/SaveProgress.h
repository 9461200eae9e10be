#pragma once

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace widgets {

// Progress of a long save, shown on the window once the save has run for a while. It keeps
// the window painted while the work goes on in the same thread. Its one control is
// "Abbrechen" (Escape does the same): the save is asked to stop after the unit in hand.
// Closing the display by its title bar does nothing.
class TSaveProgress : public QDialog
{
    Q_OBJECT
public:
    TSaveProgress(const QString& caption, QWidget* window);

    struct Counts
    {
        qint64 done = 0;
        qint64 total = 0;
        qint64 written = 0;
        qint64 failed = 0;
    };
    // Reports how far the save is; shows the display once the work has taken longer than
    // ShowAfterMs, and lets the window repaint and the button answer at least every
    // UpdateEveryMs. False once the user asked to stop.
    bool Step(const Counts& counts);
    bool CancelRequested() const { return m_cancelRequested; }
    void RequestCancel();

    QString Text() const;
    // Written and failed; in a second line remaining, and the time left once it can be told.
    QString CountsText() const;
    int Value() const;
    int Maximum() const;

    // How long a save may run before its progress shows.
    static int ShowAfterMs;
    static int UpdateEveryMs;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override { RequestCancel(); }

private:
    void Show(const Counts& counts);

    QString m_caption;
    QLabel* m_label;
    QProgressBar* m_bar;
    QLabel* m_counts;
    QPushButton* m_cancel;
    QElapsedTimer m_clock;
    qint64 m_lastUpdateMs = -1;
    bool m_cancelRequested = false;
};

} // namespace widgets
