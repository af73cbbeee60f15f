// The service window's change handlers: one command per change, through the session's
// queue, and the store reminder.

#include "ui/service/TServiceForm.h"

#include "base/ErrorReport.h"
#include "base/NameNumber.h"
#include "protocol/Conversions.h"
#include "protocol/SettingCommands.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TMainForm.h"
#include "ui/main/TPageControl.h"
#include "ui/service/TRadioGroup.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <iterator>

namespace {
// The channel of a per-channel field: the digits of its name.
int IntValueOf(const QObject *sender)
{
    return static_cast<const TPlusSpinEdit *>(sender)->IntValue();
}
} // namespace

void TServiceForm::ShowReminder()
{
    if (!FReadingBack)
        FStorePending = true;
    StoreCalReminderLbl->show();
}

// ---------------------------------------------------------------- input amplifiers

void TServiceForm::AmplifierChange(QObject *Sender, TCalInput input, TCalFactor factor)
{
    if (!FReadingBack) {
        Session.Calibration().ChangeInputCalibration(input, factor, IntValueOf(Sender));
    }
    ShowReminder();
}

void TServiceForm::Trig1AmpGainAdjChange(QObject *Sender)
{
    AmplifierChange(Sender, TCalInput::Trigger1, TCalFactor::Gain);
}

void TServiceForm::Trig1AmpOffAdjChange(QObject *Sender)
{
    AmplifierChange(Sender, TCalInput::Trigger1, TCalFactor::Offset);
}

void TServiceForm::TrigGate2AmpGainAdjChange(QObject *Sender)
{
    AmplifierChange(Sender, TCalInput::Trigger2, TCalFactor::Gain);
}

void TServiceForm::TrigGate2AmpOffAdjChange(QObject *Sender)
{
    AmplifierChange(Sender, TCalInput::Trigger2, TCalFactor::Offset);
}

void TServiceForm::Gate1AmpGainAdjChange(QObject *Sender)
{
    AmplifierChange(Sender, TCalInput::Gate1, TCalFactor::Gain);
}

void TServiceForm::Gate1AmpOffAdjChange(QObject *Sender)
{
    AmplifierChange(Sender, TCalInput::Gate1, TCalFactor::Offset);
}

// ---------------------------------------------------------------- channel factors

// A channel factor's field: the session's state, then its command.
void TServiceForm::ChannelFactorChange(QObject *Sender, TCalFactor factor)
{
    if (!FReadingBack)
        Session.Calibration().ChangeChannelCalibration(NameNumber(Sender), factor, IntValueOf(Sender));
    ShowReminder();
}

void TServiceForm::SetChWidthCal(QObject *Sender)
{
    ChannelFactorChange(Sender, TCalFactor::Width);
}

void TServiceForm::SetChAmpGainCal(QObject *Sender)
{
    ChannelFactorChange(Sender, TCalFactor::Gain);
}

void TServiceForm::SetChAmpOffCal(QObject *Sender)
{
    ChannelFactorChange(Sender, TCalFactor::Offset);
}

// The delay factor carries the width factor along by the same step, within the width
// field's limits; the width command follows the delay command.
void TServiceForm::SetChDelayCal(QObject *Sender)
{
    if (FReadingBack) {
        ShowReminder();
        return;
    }
    const int n = NameNumber(Sender);
    const qint32 d = IntValueOf(Sender);
    const ChannelConfig &c = Session.ChannelConfigs()[n];
    qint32 widthCal = c.WidthCal + d - c.DelayCal;
    Session.Calibration().ChangeChannelCalibration(n, TCalFactor::Delay, d);
    ShowReminder();

    TPlusSpinEdit *width = ChWidthCalAdj[n];
    if (width)
        widthCal = qBound(qint32(width->MinValue()), widthCal, qint32(width->MaxValue()));
    // The width field's change handler sends it.
    Session.Calibration().SetChannelCalibration(n, TCalFactor::Width, widthCal);
    if (width)
        width->AssignValue(widthCal);
}

// ---------------------------------------------------------------- identity

void TServiceForm::SetBadge()
{
    // The chosen count goes to the instrument only: the panel keeps the channels it was
    // built for until a read-back after a restart finds the new model.
    int channels = Session.ChannelCount();
    const int index = NumChSelect->ItemIndex();
    if (index >= 0 && index < int(std::size(ChannelChoices)))
        channels = ChannelChoices[index];
    Session.Calibration().ChangeBadge(CompanySel->ItemIndex(), channels);
    ShowReminder();
}

void TServiceForm::CompanySelClick(QObject *)
{
    SetBadge();
}

void TServiceForm::NumChSelectClick(QObject *)
{
    SetBadge();
    ShowReminder();
}

void TServiceForm::SerialNumSetBtnClick()
{
    qint32 serial = 0;
    try {
        serial = StrToInt(SerialNumEdit->text());
    } catch (const EConvertError &error) {
        ReportError(error.Message);
        return;
    }
    Session.Calibration().ChangeSerialNumber(serial);
    ShowReminder();
}

void TServiceForm::StoreCalsBtnClick()
{
    for (int slot = 0; slot <= 2; ++slot)
        Session.Queue().QueuedCommandToPort(StoreCalibrationCommand(slot));
    FStorePending = false;
    StoreCalReminderLbl->hide();
}

// ---------------------------------------------------------------- page focus memory

void TServiceForm::ChPageCalibrationChanging(QObject *, bool &)
{
    const int page = ChPageCalibration->ActivePageIndex();
    QWidget *focus = QApplication::focusWidget();
    if (page >= 0 && page < FActiveCalControls.size() && focus &&
        ChPageCalibration->Page(page)->isAncestorOf(focus))
        FActiveCalControls[page] = focus;
}

void TServiceForm::ChPageCalibrationChange(QObject *)
{
    const int page = ChPageCalibration->ActivePageIndex();
    if (page >= 0 && page < FActiveCalControls.size() && FActiveCalControls[page])
        FActiveCalControls[page]->setFocus(Qt::OtherFocusReason);
}
