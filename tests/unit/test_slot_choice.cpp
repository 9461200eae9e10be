#include "vat/NewVatRatesSource.h"
#include "vat/SlotChoiceList.h"
#include "vat/VatRatesChoice.h"
#include "vat/VatRatesListSource.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using vat::TSlotSide;

// A side left "(unverändert)" is carried as such; whoever takes whole pairs (the save and
// the plans as they are) finds no pair and refuses, rather than write a side the user left.
TEST(SlotChoice, ASideCanKeepItsSlot)
{
    vat::TVatRatesChoice choice;
    vat::TNewVatRatesSource source(&choice, nullptr);
    QSignalSpy changed(&source, &vat::TNewVatRatesSource::DataChanged);
    choice.Open();
    choice.Append({1, 2});
    EXPECT_TRUE(choice.HasRecord());
    EXPECT_TRUE(source.ChangesAny());

    source.SetValue(TSlotSide::OutOfHouse, std::nullopt);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(choice.Choice(), (vat::TNewSlots{1, std::nullopt}));
    EXPECT_FALSE(choice.HasRecord());
    EXPECT_FALSE(choice.Record());
    EXPECT_TRUE(source.Kept(TSlotSide::OutOfHouse));
    EXPECT_FALSE(source.Kept(TSlotSide::InHouse));
    EXPECT_EQ(source.Value(TSlotSide::InHouse), 1);
    EXPECT_FALSE(source.Value(TSlotSide::OutOfHouse));
    EXPECT_TRUE(source.ChangesAny());

    source.SetValue(TSlotSide::InHouse, std::nullopt);
    EXPECT_FALSE(source.ChangesAny());
    source.SetValue(TSlotSide::InHouse, std::nullopt); // no change, no signal
    EXPECT_EQ(changed.count(), 2);

    source.SetValue(TSlotSide::InHouse, 0);
    source.SetValue(TSlotSide::OutOfHouse, 4);
    EXPECT_EQ(choice.Record(), (vat::TSlotPair{0, 4}));

    choice.Close();
    EXPECT_FALSE(source.HasRecord());
    EXPECT_FALSE(source.ChangesAny());
    EXPECT_FALSE(source.Kept(TSlotSide::InHouse));
}

// The first row is the choice beyond the slots, with a key no slot has; the slots follow as
// the page's boxes show them, also after the slots are read anew.
TEST(SlotChoice, ListLeadsWithItsOwnRowAndFollowsTheSlots)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    vat::TVatRatesListSource slotList;
    slotList.Refresh({{0, 19}, {1, 7}});
    vat::TSlotChoiceList list(&slotList, QStringLiteral("(beliebig)"), nullptr);
    ASSERT_EQ(list.rowCount(), 3);
    const int key = vat::TSlotChoiceList::KeyRole;
    EXPECT_EQ(list.index(0).data().toString(), QStringLiteral("(beliebig)"));
    EXPECT_EQ(list.index(0).data(key).toInt(), vat::TSlotChoiceList::NoSlotKey);
    EXPECT_EQ(list.index(2).data().toString(), QStringLiteral("7,00 %"));
    EXPECT_EQ(list.index(2).data(key).toInt(), 1);
    EXPECT_FALSE(vat::TSlotChoiceList::SlotOfKey(vat::TSlotChoiceList::NoSlotKey));
    EXPECT_EQ(vat::TSlotChoiceList::SlotOfKey(0), 0);
    EXPECT_EQ(vat::TSlotChoiceList::KeyOfSlot(std::nullopt), vat::TSlotChoiceList::NoSlotKey);

    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    slotList.Refresh({{0, 19}, {1, 7}, {2, 0}, {4, 5.5}});
    EXPECT_EQ(reset.count(), 1);
    ASSERT_EQ(list.rowCount(), 5);
    EXPECT_EQ(list.index(4).data().toString(), QStringLiteral("5,50 %"));
    EXPECT_EQ(list.index(4).data(key).toInt(), 4);
    slotList.Clear();
    EXPECT_EQ(list.rowCount(), 1);
    QLocale::setDefault(QLocale::c());
}

} // namespace
