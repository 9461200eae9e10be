#pragma once

// "Bericht": the change sets of the journal and the pending plans, and a report of the one
// chosen saved as PDF or CSV.

#include "app/report/ReportSource.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace app::report {

class TReportDialog : public QDialog
{
    Q_OBJECT
public:
    using TLoad = std::function<std::optional<TReport>(const QString& id)>;
    TReportDialog(QWidget* parent, const std::vector<TReportEntry>& entries, TLoad load);

    // Where to save, asked with the suggested path and the file type's filter; empty when the
    // user cancels. A file dialog unless replaced (the tests answer it so).
    using TAskFileName = std::function<QString(QWidget* parent, const QString& suggested, const QString& filter)>;
    static TAskFileName AskFileName;
    // The folder suggested: DefaultFolder() unless set (the tests set it).
    static QString Folder;
    // The user's documents folder when there is one, else the home folder.
    static QString DefaultFolder();
    // The file to write `baseName` + `extension` (".csv") to, asked in Folder through
    // AskFileName; the extension added to a name typed without it, whose file is then asked
    // about again when it exists. Empty when the user cancels. Other files the tool saves
    // go the same way.
    static QString AskSaveName(QWidget* parent, const QString& baseName, const QString& extension,
                               const QString& filter);

    // "Rückkehr vormerken …" (Strg+R) for the change set chosen, offered while it has something
    // left to take back, when given: plans the return of the set `id`.
    void OfferReturn(std::function<void(const QString& id)> planReturn);

    // The file the last save wrote; empty when none.
    const QString& LastSaved() const { return m_lastSaved; }
    enum class TFormat { Pdf, Csv };
    void Save(TFormat format);

private:
    QListWidget* m_list;
    QPushButton* m_pdf;
    QPushButton* m_csv;
    QPushButton* m_return = nullptr;
    QPushButton* m_close;
    QLabel* m_status;
    TLoad m_load;
    QString m_lastSaved;
    std::function<void(const QString&)> m_planReturn;
    void EnableReturn();
};

} // namespace app::report
