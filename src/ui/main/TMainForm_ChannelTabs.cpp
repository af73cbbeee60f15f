// The "Channels" region: the channel-1 tab that doubles as the template, the tabs of
// channels 2 to N generated from it, and the per-channel control tables.

#include "base/ErrorReport.h"
#include "protocol/SettingTable.h"
#include "session/InstrumentSession.h"
#include "ui/controls/TemplateCopy.h"
#include "ui/main/FormBuilders.h"
#include "ui/main/TCheckListBox.h"
#include "ui/main/TMainForm.h"
#include "ui/main/TPageControl.h"

#include <cmath>

using namespace FormBuilders;
using namespace TemplateCopy;

namespace {
// Where each channel setting's control sits on the channel tab, in the order the template
// is built (and so the keyboard's order), with the name prefixes of its group, of the
// group's copies on the generated tabs, and of the control (the channel number is
// appended). A new channel setting is its row and a line here: its control's kind,
// caption, tip, list and limits are the row's.
struct TChannelPlace
{
    const char *Setting;
    const char *Group; // nullptr: the control sits on the tab itself
    const char *GeneratedGroup;
    const char *Control;
    QRect Rect;          // the group's, or the ungrouped control's
    bool Preset = false; // shown with its first item (a list) or on (a switch) before any read-back
};
// Five columns by three rows of 55-pixel groups.
constexpr int Col[5] = {7, 212, 332, 482, 603};
constexpr int Line[3] = {25, 85, 145};
constexpr int GroupHeight = 55;
const TChannelPlace ChannelPlaces[] = {
    {"Enabled", nullptr, nullptr, "ChEnablebox", QRect(7, 3, 100, 20), true},
    // Row 1
    {"Delay", "ChDelayGrp", "ChDelayGrp", "ChDelayAdj", QRect(Col[0], Line[0], 200, GroupHeight)},
    {"Mode", "ChModeGrp", "ChModeGrp", "ChModeSel", QRect(Col[1], Line[0], 115, GroupHeight), true},
    {"SyncSource", "ChSyncSourceGrp", "ChSyncSourceGrp", "ChSyncSourceSel",
     QRect(Col[2], Line[0], 145, GroupHeight)},
    {"DutyCycleOn", "ChDutyOnGrp", "ChDutyOnGrp", "ChDutyOnAdj",
     QRect(Col[3], Line[0], 116, GroupHeight)},
    {"GateMode", "ChGateModeGrp", "ChGateModeGrp", "ChGateModeSel",
     QRect(Col[4], Line[0], 118, GroupHeight)},
    // Row 2
    {"Width", "ChWidthGrp", "ChWidthGrp", "ChWidthAdj", QRect(Col[0], Line[1], 200, GroupHeight)},
    {"BurstCount", "ChBurstCountGrp", "ChBurstCountGrp", "ChBurstAdj",
     QRect(Col[1], Line[1], 115, GroupHeight)},
    {"Polarity", "ChPolarityGrp", "PolarityGrp", "ChPolaritySel",
     QRect(Col[2], Line[1], 145, GroupHeight)},
    {"DutyCycleOff", "ChDutyOffGrp", "ChDutyOffGrp", "ChDutyOffAdj",
     QRect(Col[3], Line[1], 116, GroupHeight)},
    {"GateLogic", "ChGateLogicGrp", "ChGateLogicGrp", "ChGateLogicSel",
     QRect(Col[4], Line[1], 118, GroupHeight)},
    // Row 3: output mode and amplitude share the first column.
    {"OutputMode", "ChOutputModeGrp", "ChOutputModeGrp", "ChOutputModeSel",
     QRect(Col[0], Line[2], 102, GroupHeight)},
    {"Amplitude", "ChAmplitudeAdjGrp", "ChAmplitudeAdjGrp", "ChAmplitudeAdj",
     QRect(Col[0] + 105, Line[2], 92, GroupHeight)},
    {"WaitCount", "ChWaitCountGrp", "ChWaitCountGrp", "ChWaitCountAdj",
     QRect(Col[1], Line[2], 115, GroupHeight)},
    {"ChannelControl", "ChControlGrp", "ChControlGrp", "ChControlSel",
     QRect(Col[2], Line[2], 143, GroupHeight)},
    {"Multiplexer", "ChMuxGrp", "ChMuxGrp", "ChMuxSelect",
     QRect(Col[3], Line[2], 235, GroupHeight)},
};

const TSettingRow &PlacedRow(const TChannelPlace &place)
{
    return SettingRow(TSettingScope::Channel, QString::fromLatin1(place.Setting));
}

// Whether a control is of the kind a row's value is shown in.
bool OfKind(const QObject *control, TSettingKind kind)
{
    switch (kind) {
    case TSettingKind::Time:
    case TSettingKind::Count:
    case TSettingKind::Volts:
        return qobject_cast<const TPlusSpinEdit *>(control);
    case TSettingKind::Token:
        return qobject_cast<const TComboBox *>(control);
    case TSettingKind::Switch:
        return qobject_cast<const TCheckBox *>(control);
    case TSettingKind::Mask:
        break;
    }
    return qobject_cast<const TCheckListBox *>(control);
}

QString Named(const char *prefix, int chnum)
{
    return QLatin1String(prefix) + QString::number(chnum);
}

// A field too narrow for its widest value would draw its leading digit under the frame,
// out of reach of the Left key: it takes what it needs from its group's side margins.
void FitWidest(TPlusSpinEdit *e, const QGroupBox *g)
{
    constexpr int GroupFrame = 2; // the group's frame line and one pixel clear of it
    const int need = e->FittingWidth();
    if (need <= e->width())
        return;
    const int w = qMin(need, g->width() - 2 * GroupFrame);
    e->setGeometry((g->width() - w) / 2, e->y(), w, e->height());
}

TCheckBox *CopyCheck(const TCheckBox *t, QWidget *parent, const QString &name)
{
    auto *b = new TCheckBox(t->text(), parent);
    b->setGeometry(t->geometry());
    CopyFont(t, b);
    b->setObjectName(name);
    b->setChecked(t->isChecked());
    b->setToolTip(t->toolTip());
    b->SetOnClick(t->OnClick());
    return b;
}

TComboBox *CopyCombo(const TComboBox *t, QWidget *parent, const QString &name)
{
    auto *c = new TComboBox(parent);
    c->setGeometry(t->geometry());
    CopyFont(t, c);
    c->setObjectName(name);
    for (int i = 0; i < t->count(); ++i)
        c->addItem(t->itemText(i));
    c->setCurrentIndex(t->currentIndex());
    c->SetOnChange(t->OnChange());
    if (c->isEditable())
        c->setEditText(t->currentText());
    return c;
}

// Check marks are the channel's state, not the template's: they are not copied.
TCheckListBox *CopyCheckList(const TCheckListBox *t, QWidget *parent, const QString &name)
{
    auto *l = new TCheckListBox(parent);
    l->setGeometry(t->geometry());
    CopyFont(t, l);
    l->setObjectName(name);
    l->SetItems(t->Items());
    l->setCurrentRow(t->currentRow());
    l->SetColumns(t->Columns());
    l->SetOnClickCheck(t->OnClickCheck());
    return l;
}

QWidget *CopyInner(const QWidget *t, QWidget *parent, const QString &name)
{
    if (auto *e = qobject_cast<const TPlusSpinEdit *>(t))
        return CopyNumeric(e, parent, name);
    if (auto *c = qobject_cast<const TComboBox *>(t))
        return CopyCombo(c, parent, name);
    if (auto *l = qobject_cast<const TCheckListBox *>(t))
        return CopyCheckList(l, parent, name);
    return nullptr;
}
} // namespace

void TMainForm::CreateChannelsRegion(QWidget *client)
{
    ChannelGrp =
        Group(client, "ChannelGrp", QStringLiteral("Channels"), QRect(0, 330, 749, 340), TabPx);
    ChPageControl = new TPageControl(ChannelGrp);
    ChPageControl->setObjectName(QStringLiteral("ChPageControl"));
    ChPageControl->SetTabFont(UiFont(TabPx));
    ChPageControl->SetTabWidth(55);
    ChPageControl->SetMultiLine(true);
    ChPageControl->setGeometry(4, 24, 740, 312);

    TabCh1 = new QWidget;
    TabCh1->setObjectName(QStringLiteral("TabCh1"));
    ChPageControl->AddPage(TabCh1, QStringLiteral("Ch 1"));
    CreateChannelTemplate();

    ChPageControl->SetOnChanging(
        [this](QObject *s, bool &allow) { ChPageControlChanging(s, allow); });
    ChPageControl->SetOnChange([this](QObject *s) { ChPageControlChange(s); });
}

void TMainForm::CreateChannelTemplate()
{
    auto *funct = Group(TabCh1, "ChFunctGrp1", QString(), QRect(2, 0, 728, 206));

    // Each control of the kind its row's value takes, with the row's caption, tip, list
    // and limits (the instrument's before it is known: a default TTimingLimits).
    for (const TChannelPlace &place : ChannelPlaces) {
        const TSettingRow &setting = PlacedRow(place);
        const QString name = Named(place.Control, 1);
        QWidget *parent = funct;
        QRect inner = place.Rect;
        if (place.Group) {
            QGroupBox *g =
                Group(funct, qPrintable(Named(place.Group, 1)), setting.Caption, place.Rect);
            if (!setting.Tip.isEmpty())
                g->setToolTip(setting.Tip);
            parent = g;
            inner = Inner(g, setting.Kind == TSettingKind::Token ? 24 : 26);
        }
        switch (setting.Kind) {
        case TSettingKind::Time:
        case TSettingKind::Count:
        case TSettingKind::Volts: {
            const InstrumentSession::TSettingRange range =
                InstrumentSession::SettingRange(setting, TTimingLimits(), MaxChannels);
            const double step = setting.Kind == TSettingKind::Time ? range.Step
                                : setting.Kind == TSettingKind::Volts
                                    ? std::pow(10.0, -range.Decimals)
                                    : 1.0;
            // Volts read best without thousands grouping.
            TPlusSpinEdit *e = Numeric(parent, qPrintable(name), inner, range.Decimals, step,
                                       range.Min, range.Max, setting.Kind != TSettingKind::Volts);
            if (auto *g = qobject_cast<QGroupBox *>(parent))
                FitWidest(e, g);
            break;
        }
        case TSettingKind::Token:
            Combo(parent, qPrintable(name), inner, setting.Labels, place.Preset);
            break;
        case TSettingKind::Switch: {
            auto *check = Check(parent, qPrintable(name), setting.Caption, inner);
            check->setFont(UiFont(GroupCaptionPx));
            check->setChecked(place.Preset);
            if (!setting.Tip.isEmpty() && !place.Group)
                check->setToolTip(setting.Tip);
            break;
        }
        case TSettingKind::Mask: {
            // One box per bit of the mask's greatest value.
            QStringList items;
            for (int bit = 0; (1 << bit) <= int(setting.Max); ++bit)
                items << QString::number(bit);
            auto *list = new TCheckListBox(parent);
            list->setObjectName(name);
            list->setFont(UiFont(GroupCaptionPx));
            list->setGeometry(inner);
            list->SetColumns(int(items.size()));
            list->SetItems(items);
            break;
        }
        }
    }
}

void TMainForm::CreateChannelTabs()
{
    // Once per run: a later initialization reuses the tabs it finds.
    if (ChannelTabsCreated)
        return;

    const auto *funct1 = TabCh1->findChild<QGroupBox *>(QStringLiteral("ChFunctGrp1"));
    const int last = qMin(Session->ChannelCount(), int(MaxChannels));
    for (int n = 2; n <= last; ++n) {
        auto *sheet = new QWidget;
        sheet->setObjectName(Named("TabCh", n));
        ChPageControl->AddPage(sheet, QStringLiteral("Ch ") + QString::number(n));

        QGroupBox *funct = CopyGroup(funct1, sheet, Named("ChFunctGrp", n));
        for (const TChannelPlace &place : ChannelPlaces) {
            if (!place.Group) {
                CopyCheck(funct1->findChild<TCheckBox *>(Named(place.Control, 1)), funct,
                          Named(place.Control, n));
                continue;
            }
            const auto *group = funct1->findChild<QGroupBox *>(Named(place.Group, 1));
            const auto *inner = group->findChild<QWidget *>(Named(place.Control, 1));
            QGroupBox *copy = CopyGroup(group, funct, Named(place.GeneratedGroup, n));
            CopyInner(inner, copy, Named(place.Control, n));
        }
        BindChannelControls(n);
    }
    ChannelTabsCreated = true;
    FActiveChControls.fill(nullptr, ChPageControl->PageCount());
}

namespace {
// Entry chnum of one typed table: the control bound for its setting (or that control's
// group), if it is of the table's kind.
template <class T>
bool Take(std::array<T *, MaxChannels + 1> &table, QWidget *control, int chnum)
{
    table[chnum] = qobject_cast<T *>(control);
    return table[chnum] != nullptr;
}
} // namespace

bool TMainForm::BindChannelControls(int chnum)
{
    if (chnum < 1 || chnum > MaxChannels)
        return false;
    bool ok = true;
    // Every setting's control, found by its place and checked against its row's kind.
    for (const TChannelPlace &place : ChannelPlaces) {
        const QString name = Named(place.Control, chnum);
        QWidget *control = findChild<QWidget *>(name);
        if (control && !OfKind(control, PlacedRow(place).Kind))
            control = nullptr;
        FChannelControls[QString::fromLatin1(place.Setting)][std::size_t(chnum)] = control;
        if (!control) {
            ReportError(
                QStringLiteral("Channel control %1 is missing or of the wrong kind").arg(name));
            ok = false;
        }
    }
    // The tables the window's own code reaches a control by, from the controls just bound;
    // a group is its control's parent.
    const auto control = [this, chnum](const char *setting) {
        return FChannelControls.value(QString::fromLatin1(setting))[std::size_t(chnum)];
    };
    const auto group = [&control](const char *setting) {
        QWidget *c = control(setting);
        return c ? c->parentWidget() : nullptr;
    };
    ok &= Take(ChEnablebox, control("Enabled"), chnum);
    ok &= Take(ChDelayAdj, control("Delay"), chnum);
    ok &= Take(ChWidthAdj, control("Width"), chnum);
    ok &= Take(ChModeSel, control("Mode"), chnum);
    ok &= Take(ChAmplitudeAdj, control("Amplitude"), chnum);
    ok &= Take(ChOutputModeSel, control("OutputMode"), chnum);
    ok &= Take(ChAmplitudeAdjGrp, group("Amplitude"), chnum);
    ok &= Take(ChBurstAdj, control("BurstCount"), chnum);
    ok &= Take(ChBurstCountGrp, group("BurstCount"), chnum);
    ok &= Take(ChWaitCountAdj, control("WaitCount"), chnum);
    ok &= Take(ChSyncSourceSel, control("SyncSource"), chnum);
    ok &= Take(ChPolaritySel, control("Polarity"), chnum);
    ok &= Take(ChDutyOnAdj, control("DutyCycleOn"), chnum);
    ok &= Take(ChDutyOnGrp, group("DutyCycleOn"), chnum);
    ok &= Take(ChDutyOffAdj, control("DutyCycleOff"), chnum);
    ok &= Take(ChDutyOffGrp, group("DutyCycleOff"), chnum);
    ok &= Take(ChGateModeSel, control("GateMode"), chnum);
    ok &= Take(ChMuxSelect, control("Multiplexer"), chnum);
    ok &= Take(ChControlSel, control("ChannelControl"), chnum);
    ok &= Take(ChGateLogicSel, control("GateLogic"), chnum);
    return ok;
}
