#pragma once

#include "app/pages/VatPage.h"
#include "vat/VatTypes.h"

#include <QList>

#include <array>

class QGroupBox;
class QLabel;
class QToolButton;

namespace widgets {
class TNumericKeyboard;
class TRateEdit;
} // namespace widgets

namespace app {

// "Allgemein": the five general rate slots, typed on the keyboard or the on-screen keypad,
// and saved with the cash-book accounts that carried a slot's old rate.
class TGeneralPage : public TVatPage
{
    Q_OBJECT
public:
    TGeneralPage(TPageHost& host, QWidget* parent);

    // The rates as the database holds them, each edit enabled where the slot exists.
    void ShowGeneralVatRates();
    // Saves the typed rates after the user's yes; false when they were not saved.
    bool SaveGeneralChanges();

    bool SaveChanges() override { return SaveGeneralChanges(); }
    void Enter() override { ShowGeneralVatRates(); }

    // The page's part of the window's Tab round.
    QList<QWidget*> TabRound() const;

protected:
    void TakeBack() override;
    void Plan() override;

private:
    void CreateRateEdits();
    void CreateButtons();
    // The rates as typed; a slot whose edit is disabled does not exist.
    vat::TVatRateSlots TypedRates() const;

    QLabel* lblHinweis = nullptr;
    QGroupBox* grpVatRates = nullptr;
    std::array<QLabel*, 5> lblVatRate{};
    std::array<widgets::TRateEdit*, 5> edtVatRate{};
    widgets::TNumericKeyboard* keybNumeric = nullptr;
    QToolButton* btnSetGeneralVatRates = nullptr;
    QToolButton* btnUndoGeneralVatRates = nullptr;
    QToolButton* btnPlanGeneralVatRates = nullptr;
    QToolButton* btnReportGeneral = nullptr;
    QToolButton* btnReturnGeneral = nullptr;
};

} // namespace app
