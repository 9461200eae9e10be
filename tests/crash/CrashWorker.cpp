// The tool's side of a crash trial: one save through the data module, as the window runs
// it, in a process of its own that the trial may kill at any moment.
//
//   crash_worker articles|general|restore CONNECTION [before-commit|after-commit]
//
// Prints "ready" just before the save starts and "done RESULT MILLISECONDS" after it.
// "restore" first saves every article whole, then takes that save back: the trial is in
// the take-back. "plan" plans the article change for a moment later and, at its time,
// carries out the due plans: the trial is in the plan's run. With "before-commit" or
// "after-commit" the worker kills itself at the second batch of an article save, once the
// batch is in the journal and before its commit, or once it is committed and before the
// journal is told.

#include "ConnectedModule.h"
#include "data/MainData.h"
#include "ArticlesPage.h"
#include "data/GeneralSave.h"
#include "data/OpenSequence.h"
#include "data/PlanMaking.h"
#include "data/PlanRun.h"
#include "data/TakeBack.h"
#include "vat/ChangePreview.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QThread>

#include <csignal>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    const std::string mode = argc == 3 || argc == 4 ? argv[1] : "";
    const std::string killAt = argc == 4 ? argv[3] : "";
    if ((mode != "articles" && mode != "general" && mode != "restore" && mode != "plan") ||
        (killAt != "" && killAt != "before-commit" && killAt != "after-commit")) {
        std::fprintf(stderr, "usage: crash_worker articles|general|restore|plan CONNECTION "
                             "[before-commit|after-commit]\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool articles = mode != "general";
    const bool restore = mode == "restore";
    const bool plan = mode == "plan";
    try {
        data::TMainDM dm(nullptr, testsupport::tillProcess());
        testsupport::connectModule(dm, QString::fromLocal8Bit(argv[2]));
        vat::TVatRateSlots rates = dm.LoadVatRates();
        if (articles) {
            // Several batches in one save, so that a kill also falls between two commits.
            dm.ArticleBatchSize = 250;
            testsupport::page(dm).OpenArticleData();
            testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::InHouse, 0);
            testsupport::page(dm).dsoNewVatRates.SetValue(vat::TSlotSide::OutOfHouse, 2);
            for (const vat::TArticleRow& row : testsupport::page(dm).vdseArticles.Rows())
                testsupport::page(dm).SelectArticle(row.artikelid);
        } else {
            rates[0].Rate = 16;
        }

        if (restore && !testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Record())) {
            std::printf("error the save before the take-back failed\n");
            return 1;
        }
        if (plan) {
            const QDateTime due = dm.ServerNow().addSecs(1);
            if (!testsupport::page(dm).PlanArticleChange(due)) {
                std::printf("error the plan could not be stored\n");
                return 1;
            }
            while (dm.ServerNow() < due)
                QThread::msleep(20);
        }
        if (!killAt.empty()) {
            const auto step = killAt == "before-commit" ? records::TJournal::TBatchStep::Written
                                                        : records::TJournal::TBatchStep::Committing;
            dm.Journal().OnBatchStep = [step, seen = 0](records::TJournal::TBatchStep s) mutable {
                if (s == step && ++seen == 2)
                    ::kill(::getpid(), SIGKILL);
            };
        }
        std::printf("ready\n");
        std::fflush(stdout);
        const auto start = std::chrono::steady_clock::now();
        bool planDone = false;
        if (plan) {
            const auto results = testsupport::applyDuePlans(dm);
            planDone = results.size() == 1 && results.front().carriedOut;
        }
        const bool saved = plan       ? planDone
                           : restore  ? testsupport::takeBackArticles(dm).complete
                           : articles ? testsupport::page(dm).SaveArticleVatRates(testsupport::page(dm).vdseVatRates.Record())
                                      : data::SaveGeneral(dm, rates).saved;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("done %d %lld\n", saved ? 1 : 0, static_cast<long long>(ms.count()));
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    return 0;
}
