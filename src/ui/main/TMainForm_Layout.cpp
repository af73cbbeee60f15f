// The fixed parts of the main window: banner strip, system option pages, command
// terminal and system information. Rectangles are client-area pixels.

#include "protocol/SettingTable.h"
#include "ui/main/FormBuilders.h"
#include "ui/main/TMainForm.h"
#include "ui/main/TPageControl.h"
#include "ui/main/TResponseList.h"
#include "ui/main/TScreenFit.h"

#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMovie>
#include <QPushButton>
#include <QScrollArea>
#include <cmath>

using namespace FormBuilders;

namespace {
// The lists show the setting table's labels, item for item.
const TSettingRow &Row(TSettingScope scope, const char *setting)
{
    // Every lookup below goes through here, so a control's list, caption and tip all come from the
    // same setting-table row, found by scope and Latin-1 name.
    return SettingRow(scope, QString::fromLatin1(setting));
}
QStringList Labels(TSettingScope scope, const char *setting)
{
    return Row(scope, setting).Labels;
}
// The caption of a setting's group box or check box, and its tip.
QString Caption(TSettingScope scope, const char *setting)
{
    return Row(scope, setting).Caption;
}
QString Tip(TSettingScope scope, const char *setting)
{
    return Row(scope, setting).Tip;
}
// Shared upper limit of the burst, duty-cycle on and duty-cycle off fields; it is passed as a
// double, which holds 4,000,000,000 exactly.
constexpr unsigned long long MaxCount = 4000000000ULL;

// An image holder with a see-through background whose pixmap is stretched to the given rectangle,
// so an image of any size fills the fixed area.
QLabel *Picture(QWidget *parent, const char *name, QRect r)
{
    auto *p = new QLabel(parent);
    p->setObjectName(QLatin1String(name));
    p->setAttribute(Qt::WA_TranslucentBackground);
    p->setScaledContents(true);
    p->setGeometry(r);
    return p;
}

QLabel *Label(QWidget *parent, const char *name, const QString &text, QRect r)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    return l;
}

// A page of a tab control, sized to the page area of its control.
QWidget *Sheet(TPageControl *control, const char *name, const QString &caption)
{
    // The page is made without a parent and handed to AddPage, so the page indices follow the
    // order of the Sheet calls.
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(name));
    control->AddPage(page, caption);
    return page;
}
} // namespace

void TMainForm::CreateBannerStrip(QWidget *client)
{
    // Both banners take the same 620×72 rectangle and start hidden; IdentityKnown shows one of
    // them when the instrument's company is KT or MRD, and otherwise leaves both hidden.
    KTBlueBanner = Picture(client, "KTBlueBanner", QRect(0, 0, 620, 72));
    KTBlueBanner->setPixmap(QPixmap(QStringLiteral(":/images/KTBlueBanner.jpg")));
    KTBlueBanner->hide();
    MRDBanner = Picture(client, "MRDBanner", QRect(0, 0, 620, 72));
    MRDBanner->setPixmap(QPixmap(QStringLiteral(":/images/MRDBanner.jpg")));
    MRDBanner->hide();

    // Visible and moving only while the instrument runs; stopped at start.
    PulseAnimate = Picture(client, "PulseAnimate", QRect(452, 0, 57, 41));
    // The movie belongs to the form rather than the label and is scaled to the label's 57×41 so
    // every frame is drawn at that size; a speed of 200 percent plays it twice as fast as
    // recorded.
    PulseMovie = new QMovie(QStringLiteral(":/images/PulseAnimate.gif"), QByteArray(), this);
    PulseMovie->setObjectName(QStringLiteral("PulseMovie"));
    PulseMovie->setScaledSize(PulseAnimate->size());
    PulseMovie->setSpeed(200);
    PulseAnimate->setMovie(PulseMovie);
    PulseAnimate->hide();

    // The button's 524–619 span sits right of the pulse picture, which ends at 509, at the strip's
    // right edge.
    RunStopbtn = new QPushButton(QStringLiteral("Run"), client);
    RunStopbtn->setObjectName(QStringLiteral("RunStopbtn"));
    RunStopbtn->setFont(UiFont(21));
    RunStopbtn->setGeometry(524, 0, 95, 68);
    RunStopbtn->setToolTip(QStringLiteral("Starts(arms) or stops(disarms) the system"));
}

void TMainForm::CreateSystemOptions(QWidget *client)
{
    SystemOptions = Group(client, "SystemOptions", QString(), QRect(0, 70, 619, 260), 11);
    // The page control fills the 619×260 group less a small margin: 616×255 from (2, 3).
    SystemPageControl = new TPageControl(SystemOptions);
    SystemPageControl->setObjectName(QStringLiteral("SystemPageControl"));
    SystemPageControl->SetTabFont(UiFont(TabPx));
    SystemPageControl->setGeometry(2, 3, 616, 255);

    // Page order matters: the status poll reads the shot count only on index 2.
    SystemPage = Sheet(SystemPageControl, "SystemPage", QStringLiteral("System Options"));
    ExtTrigGatePage =
        Sheet(SystemPageControl, "ExtTrigGatePage", QStringLiteral("External Trig/Gate"));
    // In call order System Options is index 0, this page 1 and Additional Options 2, the page that
    // holds the shot-count label.
    AdditionalPage =
        Sheet(SystemPageControl, "AdditionalPage", QStringLiteral("Additional Options"));
    // The three sheets have to exist first, since each builder below parents its top group to one
    // of these page members.
    CreateSystemPage();
    CreateExtTrigGatePage();
    CreateAdditionalPage();

    // Opens on Additional Options; InitializeEnded later turns it to index 0. The change handlers
    // are attached only after this, so this first selection reaches neither
    // SystemPageControlChanging nor SystemPageControlChange.
    SystemPageControl->SetActivePageIndex(2);
    SystemPageControl->SetOnChanging(
        [this](QObject *s, bool &allow) { SystemPageControlChanging(s, allow); });
    SystemPageControl->SetOnChange([this](QObject *s) { SystemPageControlChange(s); });
}

void TMainForm::CreateSystemPage()
{
    Systemgrp = Group(SystemPage, "Systemgrp", QStringLiteral("System"), QRect(2, 0, 606, 218));

    PulseModeGrp = Group(Systemgrp, "PulseModeGrp", Caption(TSettingScope::System, "PulseMode"),
                         QRect(8, 18, 185, 55));
    SystemModeSel = Combo(PulseModeGrp, "SystemModeSel", Inner(PulseModeGrp),
                          Labels(TSettingScope::System, "PulseMode"), true);

    PeriodGrp = Group(Systemgrp, "PeriodGrp", Caption(TSettingScope::System, "Period"),
                      QRect(8, 76, 185, 55));
    // The arguments after the rectangle are decimals, step, minimum and maximum, as the threshold
    // helper below shows: nine decimals, steps of 1e-8, from 2e-7 to 5000.
    PeriodAdj = Numeric(PeriodGrp, "PeriodAdj", Inner(PeriodGrp, 26), 9, 1e-8, 2e-7, 5000);
    PeriodAdj->setToolTip(Tip(TSettingScope::System, "Period"));

    BurstCountGrp = Group(Systemgrp, "BurstCountGrp", Caption(TSettingScope::System, "BurstCount"),
                          QRect(8, 134, 185, 55));
    // Whole counts from 1 up to MaxCount; the duty-cycle on and off fields below use the same
    // limits.
    SysBurstAdj =
        Numeric(BurstCountGrp, "SysBurstAdj", Inner(BurstCountGrp, 26), 0, 1, 1, double(MaxCount));
    SysBurstAdj->setToolTip(Tip(TSettingScope::System, "BurstCount"));

    DutyCycleGrp =
        Group(Systemgrp, "DutyCycleGrp", QStringLiteral("Duty Cycle"), QRect(200, 18, 180, 192));
    OnCountGrp = Group(DutyCycleGrp, "OnCountGrp",
                       Caption(TSettingScope::System, "DutyCycleOnCounts"), QRect(8, 18, 164, 55));
    SysDutyOnAdj =
        Numeric(OnCountGrp, "SysDutyOnAdj", Inner(OnCountGrp, 26), 0, 1, 1, double(MaxCount));
    SysDutyOnAdj->setToolTip(Tip(TSettingScope::System, "DutyCycleOnCounts"));
    OffCountGrp =
        Group(DutyCycleGrp, "OffCountGrp", Caption(TSettingScope::System, "DutyCycleOffCounts"),
              QRect(8, 76, 164, 55));
    SysDutyOffAdj =
        Numeric(OffCountGrp, "SysDutyOffAdj", Inner(OffCountGrp, 26), 0, 1, 1, double(MaxCount));
    SysDutyOffAdj->setToolTip(Tip(TSettingScope::System, "DutyCycleOffCounts"));
    CycleCountGrp = Group(DutyCycleGrp, "CycleCountGrp",
                          Caption(TSettingScope::System, "CycleCounts"), QRect(8, 134, 164, 52));
    // Unlike the other count fields this one accepts 0 and stops at 10,000,000.
    SysCycleCountAdj =
        Numeric(CycleCountGrp, "SysCycleCountAdj", Inner(CycleCountGrp, 26), 0, 1, 0, 10000000);

    // Placed right of the Duty Cycle box, which ends at x 380.
    SyncOutputGrp = Group(Systemgrp, "SyncOutputGrp", Caption(TSettingScope::System, "SyncOutput"),
                          QRect(388, 18, 110, 55));
    SyncOutputSel = Combo(SyncOutputGrp, "SyncOutputSel", Inner(SyncOutputGrp),
                          Labels(TSettingScope::System, "SyncOutput"));

    // A check box instead of a group, given the group-caption font size.
    AutoStartEnbl = Check(Systemgrp, "AutoStartEnbl", Caption(TSettingScope::System, "AutoStart"),
                          QRect(508, 24, 92, 22));
    AutoStartEnbl->setFont(UiFont(GroupCaptionPx));
    AutoStartEnbl->setToolTip(Tip(TSettingScope::System, "AutoStart"));
}

void TMainForm::CreateExtTrigGatePage()
{
    Externalgrp = Group(ExtTrigGatePage, "Externalgrp", QStringLiteral("External Trigger/Gate"),
                        QRect(2, 0, 606, 218));

    // Four columns (trigger 1, gate 1, trigger 2, gate 2) by four rows (mode, edge or
    // logic, threshold, debounce).
    const int col[4] = {8, 156, 304, 452};
    const int row[4] = {18, 67, 116, 165};
    // Rows step by 49 with 48-pixel cells, one pixel apart; the last row ends at 213, inside the
    // 218-high group.
    const int w = 142;
    const int h = 48;
    // Columns are 148 apart and 142 wide, leaving a 6-pixel gap; a span of 2 adds that gap once,
    // so cell(2, 2, 2) is 142·2+6 = 290 wide, running from 304 to 594 over the trigger-2 and
    // gate-2 columns.
    auto cell = [&](int c, int r, int span = 1) {
        return QRect(col[c], row[r], w * span + (span - 1) * (col[1] - col[0] - w), h);
    };
    // The lists are read once from the first input's rows and reused for the second input;
    // Trigger1Debounce's list also serves both gates' debounce boxes.
    const QStringList DebounceItems = Labels(TSettingScope::Input, "Trigger1Debounce");
    const QStringList TriggerModeItems = Labels(TSettingScope::Input, "Trigger1Mode");
    const QStringList EdgeItems = Labels(TSettingScope::Input, "Trigger1Edge");
    const QStringList GateModeItems = Labels(TSettingScope::Input, "Gate1Mode");
    const QStringList GateLogicItems = Labels(TSettingScope::Input, "Gate1Logic");
    auto combo = [&](QGroupBox *g, const char *name, const QStringList &items) {
        return Combo(g, name, Inner(g, 22), items);
    };
    // A threshold field: its decimals, step, limits and tip are its setting row's.
    auto threshold = [&](QGroupBox *g, const char *name, const char *setting) {
        // The step is one unit of the last decimal: a row with 2 decimals gives 10^-2 = 0.01, and
        // 0 decimals gives a step of 1.
        const TSettingRow &row = Row(TSettingScope::Input, setting);
        TPlusSpinEdit *e = Numeric(g, name, Inner(g, 24), row.Decimals,
                                   std::pow(10.0, -row.Decimals), row.Min, row.Max);
        e->setToolTip(row.Tip);
        return e;
    };

    TriggerModeSelGrp1 = Group(Externalgrp, "TriggerModeSelGrp1",
                               Caption(TSettingScope::Input, "Trigger1Mode"), cell(0, 0));
    TrigModeSel1 = combo(TriggerModeSelGrp1, "TrigModeSel1", TriggerModeItems);
    ExtTrigEdgeGrp1 = Group(Externalgrp, "ExtTrigEdgeGrp1",
                            Caption(TSettingScope::Input, "Trigger1Edge"), cell(0, 1));
    TriggerEdgeSel1 = combo(ExtTrigEdgeGrp1, "TriggerEdgeSel1", EdgeItems);
    ExtThresholdGrp1 = Group(Externalgrp, "ExtThresholdGrp1",
                             Caption(TSettingScope::Input, "Trigger1Threshold"), cell(0, 2));
    TrigThresholdAdj1 = threshold(ExtThresholdGrp1, "TrigThresholdAdj1", "Trigger1Threshold");
    TrigDebounceGrp1 = Group(Externalgrp, "TrigDebounceGrp1",
                             Caption(TSettingScope::Input, "Trigger1Debounce"), cell(0, 3));
    TrigDebounceSel1 = combo(TrigDebounceGrp1, "TrigDebounceSel1", DebounceItems);

    GateModeGrp1 =
        Group(Externalgrp, "GateModeGrp1", Caption(TSettingScope::Input, "Gate1Mode"), cell(1, 0));
    GateModeSel1 = combo(GateModeGrp1, "GateModeSel1", GateModeItems);
    GateLogicGrp1 = Group(Externalgrp, "GateLogicGrp1", Caption(TSettingScope::Input, "Gate1Logic"),
                          cell(1, 1));
    GateLogicSel1 = combo(GateLogicGrp1, "GateLogicSel1", GateLogicItems);
    GateThresholdGrp1 = Group(Externalgrp, "GateThresholdGrp1",
                              Caption(TSettingScope::Input, "Gate1Threshold"), cell(1, 2));
    GateThresholdAdj1 = threshold(GateThresholdGrp1, "GateThresholdAdj1", "Gate1Threshold");
    GateDebounceGrp1 = Group(Externalgrp, "GateDebounceGrp1",
                             Caption(TSettingScope::Input, "Gate1Debounce"), cell(1, 3));
    GateDebounceSel1 = combo(GateDebounceGrp1, "GateDebounceSel1", DebounceItems);

    TriggerModeSelGrp2 = Group(Externalgrp, "TriggerModeSelGrp2",
                               Caption(TSettingScope::Input, "Trigger2Mode"), cell(2, 0));
    TrigModeSel2 = combo(TriggerModeSelGrp2, "TrigModeSel2", TriggerModeItems);
    ExtTrigEdgeGrp2 = Group(Externalgrp, "ExtTrigEdgeGrp2",
                            Caption(TSettingScope::Input, "Trigger2Edge"), cell(2, 1));
    TriggerEdgeSel2 = combo(ExtTrigEdgeGrp2, "TriggerEdgeSel2", EdgeItems);
    // The second input has one threshold for its trigger and its gate.
    TrigGateThresholdGrp2 =
        Group(Externalgrp, "TrigGateThresholdGrp2",
              Caption(TSettingScope::Input, "Trigger2Threshold"), cell(2, 2, 2));
    TrigGateThresholdAdj2 =
        threshold(TrigGateThresholdGrp2, "TrigGateThresholdAdj2", "Trigger2Threshold");
    // Narrowed to 128 pixels from x 7 inside the 290-pixel group, keeping the field's own top and
    // height.
    TrigGateThresholdAdj2->setGeometry(7, TrigGateThresholdAdj2->y(), w - 14,
                                       TrigGateThresholdAdj2->height());
    TrigDebounceGrp2 = Group(Externalgrp, "TrigDebounceGrp2",
                             Caption(TSettingScope::Input, "Trigger2Debounce"), cell(2, 3));
    TrigDebounceSel2 = combo(TrigDebounceGrp2, "TrigDebounceSel2", DebounceItems);

    GateModeGrp2 =
        Group(Externalgrp, "GateModeGrp2", Caption(TSettingScope::Input, "Gate2Mode"), cell(3, 0));
    GateModeSel2 = combo(GateModeGrp2, "GateModeSel2", GateModeItems);
    GateLogicGrp2 = Group(Externalgrp, "GateLogicGrp2", Caption(TSettingScope::Input, "Gate2Logic"),
                          cell(3, 1));
    GateLogicSel2 = combo(GateLogicGrp2, "GateLogicSel2", GateLogicItems);
    // Column 3 has no threshold cell: row 2 there is taken by the shared threshold group above.
    GateDebounceGrp2 = Group(Externalgrp, "GateDebounceGrp2",
                             Caption(TSettingScope::Input, "Gate2Debounce"), cell(3, 3));
    GateDebounceSel2 = combo(GateDebounceGrp2, "GateDebounceSel2", DebounceItems);
}

void TMainForm::CreateAdditionalPage()
{
    ShotCounterGrp = Group(AdditionalPage, "ShotCounterGrp", QStringLiteral("Shot Counter"),
                           QRect(8, 8, 250, 124));
    ShotCountEnbl = Check(ShotCounterGrp, "ShotCountEnbl",
                          Caption(TSettingScope::System, "CounterEnabled"), QRect(10, 24, 90, 22));
    ClearShotCount = new QPushButton(QStringLiteral("Clear"), ShotCounterGrp);
    ClearShotCount->setObjectName(QStringLiteral("ClearShotCount"));
    ClearShotCount->setGeometry(150, 22, 88, 26);
    CounterSourceSel = Combo(ShotCounterGrp, "CounterSourceSel", QRect(10, 56, 228, 24),
                             Labels(TSettingScope::System, "CounterSource"));
    // Starts with the same placeholder text that InitializeStarted puts back at each
    // initialization.
    ShotCountlbl = Label(ShotCounterGrp, "ShotCountlbl", QStringLiteral("Count: ----"),
                         QRect(10, 90, 228, 24));

    // The two clock selectors sit side by side right of the shot counter, at 270–430 and 440–600.
    ExternalInputClkGrp =
        Group(AdditionalPage, "ExternalInputClkGrp", Caption(TSettingScope::System, "InputClock"),
              QRect(270, 8, 160, 55));
    ExternalInputClkSel =
        Combo(ExternalInputClkGrp, "ExternalInputClkSel", Inner(ExternalInputClkGrp),
              Labels(TSettingScope::System, "InputClock"));
    ExternalOutputClkGrp =
        Group(AdditionalPage, "ExternalOutputClkGrp", Caption(TSettingScope::System, "OutputClock"),
              QRect(440, 8, 160, 55));
    ExternalOutputClkSel =
        Combo(ExternalOutputClkGrp, "ExternalOutputClkSel", Inner(ExternalOutputClkGrp),
              Labels(TSettingScope::System, "OutputClock"));
}

void TMainForm::CreateTerminal(QWidget *client)
{
    // The window's client area ends at 788: the group keeps three pixels clear of it.
    TerminalBoxgrp = Group(client, "TerminalBoxgrp", QStringLiteral("Command Terminal"),
                           QRect(0, 670, 509, 118), 11);
    TerminalBoxgrp->setToolTip(QStringLiteral("Send and receive commands directly to unit"));

    SendEdit = new TComboBox(TerminalBoxgrp);
    SendEdit->setObjectName(QStringLiteral("SendEdit"));
    SendEdit->setEditable(true);
    SendEdit->setInsertPolicy(QComboBox::NoInsert); // the history is kept by the terminal code
    SendEdit->setGeometry(8, 18, 399, 24);

    SendBtn = new QPushButton(QStringLiteral("Send"), TerminalBoxgrp);
    SendBtn->setObjectName(QStringLiteral("SendBtn"));
    SendBtn->setGeometry(412, 18, 68, 24);

    // Fills the group below the send row, 8 to 480 across and 45 to 115 down, three pixels above
    // the group's 118-pixel bottom.
    ResponseList = new TResponseList(TerminalBoxgrp);
    ResponseList->setObjectName(QStringLiteral("ResponseList"));
    ResponseList->setGeometry(8, 45, 472, 70);
}

void TMainForm::CreateSystemInfo(QWidget *client)
{
    // Shares the terminal's 670–788 band, to its right from x 538.
    SystemInfoGrp = Group(client, "SystemInfoGrp", QStringLiteral("System Information"),
                          QRect(538, 670, 163, 118), 11);
    SystemInfoGrp->setToolTip(QStringLiteral("Information about unit"));
    SerialNumberlbl = Label(SystemInfoGrp, "SerialNumberlbl", QStringLiteral("Serial Number: "),
                            QRect(8, 24, 150, 20));
    FWVersionlbl = Label(SystemInfoGrp, "FWVersionlbl", QStringLiteral("Firmware Ver: "),
                         QRect(8, 52, 150, 20));
    FPGAVersionlbl =
        Label(SystemInfoGrp, "FPGAVersionlbl", QStringLiteral("FPGA Ver: "), QRect(8, 80, 150, 20));
    // Hidden until ShowReadbackState finds a non-empty readback-failure text, which it also sets
    // as this label's tip.
    ReadbackIncompletelbl = Label(SystemInfoGrp, "ReadbackIncompletelbl",
                                  QStringLiteral("Values incomplete"), QRect(8, 98, 150, 18));
    ReadbackIncompletelbl->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    ReadbackIncompletelbl->hide();
}

void TMainForm::CreateScreenFit()
{
    // The unscrolled window size: the client width, and the client height plus the menu bar's
    // height at that width, which grows if the bar wraps.
    auto natural = [this] {
        return QSize(ClientWidth, menuBar()->heightForWidth(ClientWidth) + ClientHeight);
    };
    // The client area keeps its fixed size and its controls; only its parent changes.
    auto setScrolls = [this](bool scrolls) {
        auto *scroll = qobject_cast<QScrollArea *>(centralWidget());
        // Nothing to do when the central widget already is, or already is not, a scroll area as
        // asked, so repeated calls with the same flag change nothing.
        if (scrolls == (scroll != nullptr))
            return;
        if (scrolls) {
            // takeCentralWidget keeps the client alive, where setCentralWidget alone would delete
            // it; reparenting hides a widget, hence the show() after setWidget.
            QWidget *client = takeCentralWidget();
            scroll = new QScrollArea;
            scroll->setObjectName(QStringLiteral("ClientScroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(client);
            client->show();
            setCentralWidget(scroll);
            // Without the fixed size constraint the window may shrink below the client, leaving
            // the scroll bars to reach the rest.
            layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        } else {
            // takeWidget releases the client from the scroll area, so deleting the area on the
            // next line leaves the client intact.
            QWidget *client = scroll->takeWidget();
            delete takeCentralWidget();
            // QScrollArea::setWidget turned background filling on; this returns it to off.
            client->setAutoFillBackground(false);
            setCentralWidget(client);
            client->show();
            // SetFixedSize locks the window to the client plus menu bar again, and activate
            // applies it at once rather than on the next layout pass.
            layout()->setSizeConstraint(QLayout::SetFixedSize);
            layout()->activate();
        }
    };
    // TScreenFit is given the form and both callbacks; no pointer to it is kept here.
    new TScreenFit(this, natural, setScrolls);
}
