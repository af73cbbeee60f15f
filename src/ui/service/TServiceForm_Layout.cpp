// Construction of the service window: the fixed controls, the channel-1 template page
// and the timers.

#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TMainForm.h"
#include "ui/main/TPageControl.h"
#include "ui/main/TScreenFit.h"
#include "ui/main/UiFont.h"
#include "ui/service/TRadioGroup.h"
#include "ui/service/TServiceForm.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int WindowPx = 12;  // 9 points
constexpr int NumericPx = 15; // the numeric fields
constexpr int TabPx = 16;     // 12 points, the channel tabs

// The object name is also the lookup key: CreateChannelPages finds the channel-1 groups by the
// names given here, such as "ChDelayCalGrp1".
QGroupBox *Group(QWidget *parent, const char *name, const QString &caption, QRect r)
{
    auto *g = new QGroupBox(caption, parent);
    g->setObjectName(QLatin1String(name));
    g->setGeometry(r);
    return g;
}

// A calibration factor: an integer field without border, step 1.
TPlusSpinEdit *Factor(QWidget *parent, const char *name, QRect r, int min, int max, int initial,
                      QChar separator, TNotifyEvent onChange)
{
    auto *e = new TPlusSpinEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setFont(UiFont(NumericPx));
    e->SetAutoSize(false);
    e->SetDecimals(0);
    e->SetMaxValue(max);
    e->SetMinValue(min);
    e->SetIncrement(1);
    e->SetThousandSeparator(separator);
    e->AssignValue(initial);
    e->SetBorderStyle(TPlusSpinEdit::bsNone);
    e->setGeometry(r);
    // The change handler is attached last, so setting the range and the initial value cannot reach
    // a handler and send a command.
    e->SetOnChange(std::move(onChange));
    return e;
}

QPushButton *Button(QWidget *parent, const char *name, const QString &caption, QRect r)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setAutoDefault(false);
    return b;
}
} // namespace

// Takes the session from the main window, so mainForm.Session must already be set. The build order
// matters: the layout exists before CreateScreenFit, whose toggle takes it from layout(). The
// controls exist before CreateCalibrationParts and FactorFields read them.
TServiceForm::TServiceForm(TMainForm &mainForm, QWidget *parent)
    : QWidget(parent, Qt::Window), Main(mainForm), Session(*mainForm.Session)
{
    setObjectName(QStringLiteral("ServiceForm"));
    setWindowTitle(QStringLiteral("Service"));
    setFont(UiFont(WindowPx));
    // Client keeps one fixed size. With SetFixedSize on the layout below, the window takes exactly
    // that size until the screen fit moves Client into a scroll area.
    Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("ServiceClient"));
    Client->setFixedSize(ClientWidth, ClientHeight);
    // Holds the focus when no field was chosen: a click on the window's background or on
    // a greyed field, and the window's opening.
    Client->setFocusPolicy(Qt::ClickFocus);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(QMargins());
    frame->addWidget(Client);
    frame->setSizeConstraint(QLayout::SetFixedSize);
    // Called after the layout holds Client, because the toggle removes Client from layout() and
    // adds it back.
    CreateScreenFit();

    CreateAmplifierGroups();
    CreateIdentityControls();
    CreateChannelTemplate();

    // CalTimer is a retry of 100 ms. RetrieveCals starts it on a deferred read-back, and
    // LoadCalibrations starts it while the port is in use. CalTimerTimer stops it first, so it
    // fires once per start.
    CalTimer = new QTimer(this);
    CalTimer->setObjectName(QStringLiteral("CalTimer"));
    CalTimer->setInterval(100);
    connect(CalTimer, &QTimer::timeout, this, &TServiceForm::CalTimerTimer);

    // Polls every 5 ms after "*OPT" is queued. WaitForOptimize stops it and reads back once the
    // queue is empty and no drain runs.
    FOptimizeTimer = new QTimer(this);
    FOptimizeTimer->setInterval(5);
    connect(FOptimizeTimer, &QTimer::timeout, this, &TServiceForm::WaitForOptimize);
    CreateCalibrationParts();
    // At this point the channel tables are still empty and FactorFields drops their nulls. Only
    // the six amplifier fields are watched here; CreateChannelPages watches the channel fields.
    for (TPlusSpinEdit *edit : FactorFields())
        WatchFactorClicks(edit);
    Main.ReportErrorsOf(this);
}

void TServiceForm::WatchFactorClicks(TPlusSpinEdit *edit)
{
    // The filter is put on the field's child widgets too, because a press on an arrow button
    // reaches that child and not the field.
    edit->installEventFilter(this);
    for (QWidget *part : edit->findChildren<QWidget *>()) // its arrow buttons
        part->installEventFilter(this);
}

bool TServiceForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        auto *edit = qobject_cast<TPlusSpinEdit *>(watched);
        // Only a direct child is traced back to its field; a press deeper down is not mapped.
        if (!edit && watched->parent())
            edit = qobject_cast<TPlusSpinEdit *>(watched->parent());
        // A greyed field takes no focus itself; the one that had it must lose it, or the
        // next arrow key would step that one.
        if (edit && !edit->Enabled() && FactorFields().contains(edit))
            Client->setFocus(Qt::MouseFocusReason);
    }
    // The click is always passed on; the filter only moves the focus and never consumes the event.
    return QWidget::eventFilter(watched, event);
}

void TServiceForm::showEvent(QShowEvent *event)
{
    // Activation would give the focus to the first field in the tab order (Trig 1 Amp
    // Gain), where an arrow key sends a factor nobody chose.
    Client->setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

TServiceForm::~TServiceForm() = default;

OperatorDialogs &TServiceForm::Dialogs() const
{
    return Main.Dialogs();
}

void TServiceForm::ReportError(const QString &text) const
{
    Main.ReportError(text);
}

void TServiceForm::CreateScreenFit()
{
    // The state is whether a direct child named "ServiceScroll" exists, so a call with the current
    // state returns at once. Turning scrolling on puts Client inside a new scroll area and drops
    // the fixed size constraint, so the window may be smaller than Client.
    auto setScrolls = [this](bool scrolls) {
        auto *frame = static_cast<QBoxLayout *>(layout());
        auto *scroll =
            findChild<QScrollArea *>(QStringLiteral("ServiceScroll"), Qt::FindDirectChildrenOnly);
        if (scrolls == (scroll != nullptr))
            return;
        if (scrolls) {
            frame->removeWidget(Client);
            scroll = new QScrollArea(this);
            scroll->setObjectName(QStringLiteral("ServiceScroll"));
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidget(Client);
            Client->show();
            frame->addWidget(scroll);
            frame->setSizeConstraint(QLayout::SetDefaultConstraint);
        } else {
            // Client is taken out before the scroll area is deleted, so it is not destroyed with
            // it. It is then re-parented, and it is shown again because re-parenting hides a
            // widget.
            scroll->takeWidget();
            delete scroll;
            Client->setParent(this);
            // QScrollArea::setWidget turned auto-fill on for Client; it is turned off again now
            // that Client sits in the window.
            Client->setAutoFillBackground(false);
            frame->addWidget(Client);
            Client->show();
            frame->setSizeConstraint(QLayout::SetFixedSize);
            // Applies the fixed size at once, so the window shrinks back to Client's size.
            frame->activate();
        }
    };
    const auto natural = [] { return QSize(ClientWidth, ClientHeight); };
    new TScreenFit(this, natural, setScrolls);
}

void TServiceForm::CreateAmplifierGroups()
{
    // The fields are references to the form's member pointers, so the loop below fills
    // Trig1AmpGainAdj and the others in place.
    struct Amplifier
    {
        QGroupBox *&Box;
        const char *BoxName;
        const char *Caption;
        QRect Rect;
        QGroupBox *&GainGrp;
        const char *GainGrpName;
        TPlusSpinEdit *&Gain;
        const char *GainName;
        void (TServiceForm::*GainChange)(QObject *);
        QGroupBox *&OffGrp;
        const char *OffGrpName;
        TPlusSpinEdit *&Off;
        const char *OffName;
        void (TServiceForm::*OffChange)(QObject *);
    };
    const Amplifier amplifiers[] = {
        {Trig1CalGrp, "Trig1CalGrp", "Trig 1 Calibration", QRect(5, 5, 105, 137), Trig1AmpGainGrp,
         "Trig1AmpGainGrp", Trig1AmpGainAdj, "Trig1AmpGainAdj",
         &TServiceForm::Trig1AmpGainAdjChange, Trig1AmpOffGrp, "Trig1AmpOffGrp", Trig1AmpOffAdj,
         "Trig1AmpOffAdj", &TServiceForm::Trig1AmpOffAdjChange},
        {Gate1CalGrp, "Gate1CalGrp", "Gate 1 Calibration", QRect(116, 5, 105, 137), Gate1AmpGainGrp,
         "Gate1AmpGainGrp", Gate1AmpGainAdj, "Gate1AmpGainAdj",
         &TServiceForm::Gate1AmpGainAdjChange, Gate1AmpOffGrp, "Gate1AmpOffGrp", Gate1AmpOffAdj,
         "Gate1AmpOffAdj", &TServiceForm::Gate1AmpOffAdjChange},
        {TrigGate2CalGrp, "TrigGate2CalGrp", "Trig/Gate 2 Calibration", QRect(227, 5, 141, 137),
         TrigGate2AmpGainGrp, "TrigGate2AmpGainGrp", TrigGate2AmpGainAdj, "TrigGate2AmpGainAdj",
         &TServiceForm::TrigGate2AmpGainAdjChange, TrigGate2AmpOffGrp, "TrigGate2AmpOffGrp",
         TrigGate2AmpOffAdj, "TrigGate2AmpOffAdj", &TServiceForm::TrigGate2AmpOffAdjChange},
    };
    for (const Amplifier &a : amplifiers) {
        a.Box = Group(Client, a.BoxName, QLatin1String(a.Caption), a.Rect);
        // The inner groups are 16 px narrower than their box, and the fields 20 px narrower again.
        // For example, Trig 1's box of 105 gives groups of 89 and fields of 69; the Trig/Gate 2
        // box of 141 gives 125 and 105.
        const int w = a.Rect.width() - 16;
        a.GainGrp = Group(a.Box, a.GainGrpName, QStringLiteral("Amp Gain"), QRect(8, 20, w, 54));
        a.Gain = Factor(a.GainGrp, a.GainName, QRect(10, 20, w - 20, 25), 1000, 5000, 1000, QChar(),
                        [this, f = a.GainChange](QObject *s) { (this->*f)(s); });
        a.OffGrp = Group(a.Box, a.OffGrpName, QStringLiteral("Amp Off"), QRect(8, 78, w, 54));
        a.Off = Factor(a.OffGrp, a.OffName, QRect(10, 20, w - 20, 25), 0, 1000, 100, QChar(),
                       [this, f = a.OffChange](QObject *s) { (this->*f)(s); });
    }
}

void TServiceForm::CreateIdentityControls()
{
    CompanySel = new TRadioGroup(QStringLiteral("Company"), Client);
    CompanySel->setObjectName(QStringLiteral("CompanySel"));
    CompanySel->setGeometry(374, 5, 69, 90);
    // The item index is the company index that SetBadge passes to ChangeBadge and that BadgeRead
    // selects.
    CompanySel->SetItems({QStringLiteral("MRD"), QStringLiteral("KT")});
    CompanySel->SetOnClick([this](QObject *s) { CompanySelClick(s); });

    NumChSelect = new TRadioGroup(QStringLiteral("Channels"), Client);
    NumChSelect->setObjectName(QStringLiteral("NumChSelect"));
    NumChSelect->setGeometry(449, 5, 65, 90);
    // The item order must match ChannelChoices: SetBadge reads the count as ChannelChoices[index],
    // and BadgeRead finds the index of the count it read.
    NumChSelect->SetItems(
        {QStringLiteral("6"), QStringLiteral("12"), QStringLiteral("24"), QStringLiteral("36")});
    NumChSelect->SetOnClick([this](QObject *s) { NumChSelectClick(s); });

    SerialNumGrp =
        Group(Client, "SerialNumGrp", QStringLiteral("Serial Number"), QRect(374, 100, 140, 46));
    // SerialNumSetBtnClick parses this text with StrToInt and reports a conversion error instead
    // of sending. SerialNumberRead replaces the text.
    SerialNumEdit = new QLineEdit(QStringLiteral("00000"), SerialNumGrp);
    SerialNumEdit->setObjectName(QStringLiteral("SerialNumEdit"));
    SerialNumEdit->setGeometry(8, 18, 72, 22);
    SerialNumSetBtn =
        Button(SerialNumGrp, "SerialNumSetBtn", QStringLiteral("Set"), QRect(86, 17, 46, 24));
    connect(SerialNumSetBtn, &QPushButton::clicked, this, &TServiceForm::SerialNumSetBtnClick);

    SaveCalsBtn =
        Button(Client, "SaveCalsBtn", QStringLiteral("Save Cals To File"), QRect(520, 8, 145, 25));
    connect(SaveCalsBtn, &QPushButton::clicked, this, &TServiceForm::SaveCalsBtnClick);
    LoadCalsBtn = Button(Client, "LoadCalsBtn", QStringLiteral("Load Cals From File"),
                         QRect(520, 39, 145, 25));
    connect(LoadCalsBtn, &QPushButton::clicked, this, &TServiceForm::LoadCalsBtnClick);
    OptimizeCals = Button(Client, "OptimizeCals", QStringLiteral("Optimize Cal Factors"),
                          QRect(520, 69, 145, 25));
    connect(OptimizeCals, &QPushButton::clicked, this, &TServiceForm::OptimizeCalsClick);
    StoreCalsBtn =
        Button(Client, "StoreCalsBtn", QStringLiteral("Store Cals"), QRect(520, 97, 145, 25));
    connect(StoreCalsBtn, &QPushButton::clicked, this, &TServiceForm::StoreCalsBtnClick);

    // Hidden at start. ShowReminder shows it, StoreCalsBtnClick hides it, and ServiceInitialize
    // and LoadCalibrations show it only while FStorePending is set.
    StoreCalReminderLbl = new QLabel(QStringLiteral("Dont Forget to Store!!"), Client);
    StoreCalReminderLbl->setObjectName(QStringLiteral("StoreCalReminderLbl"));
    QFont bold = font();
    bold.setBold(true);
    StoreCalReminderLbl->setFont(bold);
    StoreCalReminderLbl->setStyleSheet(QStringLiteral("color: red"));
    StoreCalReminderLbl->setGeometry(520, 128, 150, 16);
    StoreCalReminderLbl->hide();
}

void TServiceForm::CreateChannelTemplate()
{
    ChPageCalibration = new TPageControl(Client);
    ChPageCalibration->setObjectName(QStringLiteral("ChPageCalibration"));
    ChPageCalibration->SetTabFont(UiFont(TabPx));
    ChPageCalibration->SetTabWidth(50);
    ChPageCalibration->SetMultiLine(true);
    ChPageCalibration->setGeometry(8, 148, 641, 173);
    // Before a page switch the handler stores the focused control of the page being left; after
    // the switch the other handler gives that page's stored control the focus back.
    ChPageCalibration->SetOnChanging(
        [this](QObject *s, bool &allow) { ChPageCalibrationChanging(s, allow); });
    ChPageCalibration->SetOnChange([this](QObject *s) { ChPageCalibrationChange(s); });

    // The template page. CreateChannelPages copies ChCalGrp1's geometry and each group and field
    // below into pages 2 and up, swapping the trailing "1" in each name for the channel number.
    ChCal1 = new QWidget;
    ChCal1->setObjectName(QStringLiteral("ChCal1"));
    ChPageCalibration->AddPage(ChCal1, QStringLiteral("Ch 1"));
    ChCalGrp1 = Group(ChCal1, "ChCalGrp1", QString(), QRect(4, 4, 380, 64));

    struct Field
    {
        const char *GroupName;
        const char *Caption;
        const char *FieldName;
        int Min, Max, Initial;
        QChar Separator;
        void (TServiceForm::*Change)(QObject *);
    };
    // Delay and width share the range 0–50. SetChDelayCal moves the width by the delay's step and
    // clamps it to this range. For example, with width 48 and delay going from 25 to 30, the width
    // would be 53 and becomes 50.
    const Field fields[] = {
        {"ChDelayCalGrp1", "Delay Cal", "ChDelayCalAdj1", 0, 50, 25, QChar(u','),
         &TServiceForm::SetChDelayCal},
        {"ChWidthCalGrp1", "Width Cal", "ChWidthCalAdj1", 0, 50, 25, QChar(u','),
         &TServiceForm::SetChWidthCal},
        {"ChAmpGainGrp1", "Amp Gain", "ChAmpGainAdj1", 2000, 5000, 2000, QChar(),
         &TServiceForm::SetChAmpGainCal},
        {"ChAmpOffGrp1", "Amp Off", "ChAmpOffAdj1", -100, 200, 100, QChar(),
         &TServiceForm::SetChAmpOffCal},
    };
    // Groups 88 px wide at a step of 93 start at 6, 99, 192 and 285; the last ends at 373, inside
    // the 380 px frame.
    int left = 6;
    for (const Field &f : fields) {
        QGroupBox *g =
            Group(ChCalGrp1, f.GroupName, QLatin1String(f.Caption), QRect(left, 4, 88, 54));
        Factor(g, f.FieldName, QRect(10, 20, 63, 25), f.Min, f.Max, f.Initial, f.Separator,
               [this, c = f.Change](QObject *s) { (this->*c)(s); });
        left += 93;
    }
    // One entry per page, here just Ch 1. CreateChannelPages clears and resizes the list again
    // once the other pages exist.
    FActiveCalControls.resize(ChPageCalibration->PageCount());
}
