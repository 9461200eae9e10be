// One keystroke of the article list's search, and clearing it, on 100,000 articles in 500
// product groups: the filter pass and model reset alone, and with the repaint of the shown
// list that the user waits for. Needs no database; runs offscreen.

#include "widgets/ArticleGrid.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLocale>

#include <memory>

namespace {

constexpr int Articles = 100000;
constexpr int Groups = 500;

// Names like a restaurant's: a dish or drink, a size, a number; so that one letter finds
// most articles and three letters a few thousand.
std::vector<widgets::TArticleGridRow> MenuRows()
{
    const char* dishes[] = {"Käsespätzle", "Pizza Salami", "Salat", "Bier vom Fass", "Weißwein", "Cola",
                            "Mineralwasser", "Gulaschsuppe", "Schnitzel", "Kaffee", "Tee", "Apfelkuchen",
                            "Eisbecher", "Brotzeit", "Currywurst", "Apfelsaft", "Nudeln", "Reis",
                            "Flammkuchen", "Obstler"};
    const char* sizes[] = {"klein", "groß", "0,3 l", "0,5 l", "Portion"};
    const QString rate = QStringLiteral("19,00 %");
    std::vector<widgets::TArticleGridRow> rows;
    rows.reserve(Articles);
    for (int i = 0; i < Articles; ++i) {
        widgets::TArticleGridRow row;
        row.warengruppe = QStringLiteral("Warengruppe %1").arg(i % Groups, 3, 10, QLatin1Char('0'));
        row.artikelbezeichnung = QStringLiteral("%1 %2 Nr. %3")
                                     .arg(QString::fromUtf8(dishes[(i / 7) % 20]),
                                          QString::fromUtf8(sizes[i % 5]))
                                     .arg(i);
        row.artikelid = i + 1;
        row.rateInHouse = rate;
        row.rateOutOfHouse = rate;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Dropped before main returns, while the application is still there.
std::unique_ptr<widgets::TArticleGrid>& GridHolder()
{
    static std::unique_ptr<widgets::TArticleGrid> grid;
    return grid;
}

// The page's list of available articles, shown in its size.
widgets::TArticleGrid& Grid()
{
    std::unique_ptr<widgets::TArticleGrid>& grid = GridHolder();
    if (!grid) {
        grid = std::make_unique<widgets::TArticleGrid>(widgets::TArticleGrid::Layout::WithRates);
        grid->resize(501, 486);
        grid->Fill(MenuRows());
        grid->show();
        QApplication::processEvents();
    }
    return *grid;
}

const char* const Texts[] = {"", "a", "ap", "sal"};

void Settle(widgets::TArticleGrid& grid, bool paint)
{
    if (paint)
        grid.viewport()->repaint(); // lays the rows out and paints them, synchronously
}

// Args: letters typed (1 to 3), whether the repaint counts.
void BM_FilterKeystroke(benchmark::State& state)
{
    widgets::TArticleGrid& grid = Grid();
    const QString text = QString::fromUtf8(Texts[state.range(0)]);
    const bool paint = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.SetFilterText(QString());
        Settle(grid, paint);
        state.ResumeTiming();
        grid.SetFilterText(text);
        Settle(grid, paint);
    }
    state.counters["shown"] = grid.ShownArticleCount();
    grid.SetFilterText(QString());
}

// The next keystroke: one letter more on a filter already in force.
void BM_FilterNextLetter(benchmark::State& state)
{
    widgets::TArticleGrid& grid = Grid();
    const QString text = QString::fromUtf8(Texts[state.range(0)]);
    const QString shorter = text.chopped(1);
    const bool paint = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.SetFilterText(shorter);
        Settle(grid, paint);
        state.ResumeTiming();
        grid.SetFilterText(text);
        Settle(grid, paint);
    }
    state.counters["shown"] = grid.ShownArticleCount();
    grid.SetFilterText(QString());
}

void BM_ClearFilter(benchmark::State& state)
{
    widgets::TArticleGrid& grid = Grid();
    const QString text = QString::fromUtf8(Texts[state.range(0)]);
    const bool paint = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        grid.SetFilterText(text);
        Settle(grid, paint);
        state.ResumeTiming();
        grid.SetFilterText(QString());
        Settle(grid, paint);
    }
    state.counters["shown"] = grid.ShownArticleCount();
}

void Cases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"letters", "paint"})->Unit(benchmark::kMillisecond);
    for (int paint : {0, 1})
        for (int letters : {1, 2, 3})
            b->Args({letters, paint});
}

BENCHMARK(BM_FilterKeystroke)->Apply(Cases);
BENCHMARK(BM_FilterNextLetter)->Apply(Cases);
BENCHMARK(BM_ClearFilter)->Apply(Cases);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    GridHolder().reset();
    benchmark::Shutdown();
    return 0;
}
