// The window during the session's initialization: the progress window, the identity in the
// caption and System Information, the channel tabs generated once the model is known, and
// the controls handed back to the operator at the end.

#include "base/ErrorReport.h"
#include "protocol/ModelTable.h"
#include "protocol/SettingTable.h"
#include "ui/controls/TPlusSpinEdit.h"
#include "ui/main/TCheckListBox.h"
#include "ui/main/TMainForm.h"
#include "ui/main/TMessageForm.h"
#include "ui/main/TPageControl.h"

#include <QLabel>

void TMainForm::CreateReadbackParts()
{
    connect(&Session->Readback(), &SessionReadback::InitializeStarted, this, &TMainForm::InitializeStarted);
    connect(&Session->Readback(), &SessionReadback::IdentityKnown, this, &TMainForm::IdentityKnown);
    connect(&Session->Readback(), &SessionReadback::InitializeProgress, this, [this](const QString &text) {
        if (MessageForm)
            MessageForm->MessageLabel->setText(text);
    });
    connect(&Session->Readback(), &SessionReadback::TimingLimitsChanged, this, &TMainForm::SetResolutionRanges);
    connect(&Session->Readback(), &SessionReadback::SettingRead, this, &TMainForm::ShowSettingRead);
    connect(&Session->Readback(), &SessionReadback::ChannelRecordRead, this, &TMainForm::ApplyChannelRules);
    connect(&Session->Readback(), &SessionReadback::QueryRead, this, &TMainForm::ShowQueryValue);
    connect(&Session->Readback(), &SessionReadback::ReadbackStateChanged, this, &TMainForm::ShowReadbackState);
    connect(&Session->Readback(), &SessionReadback::InitializeEnded, this, &TMainForm::InitializeEnded);
    connect(Session, &InstrumentSession::KnownSettingsChanged, this, &TMainForm::ApplyKnownStates);
    connect(Session, &InstrumentSession::Failure, this,
            [this](const QString &message) { ReportError(message); });
}

void TMainForm::InitializeStarted(bool showProgress)
{
    ShotCountlbl->setText(QStringLiteral("Count: ----"));
    if (Session->DemoMode()) {
        setWindowTitle(Session->Readback().Caption());
        SerialNumberlbl->setText(QStringLiteral("Serial Number: 1234"));
        FWVersionlbl->setText(QStringLiteral("Firmware Ver: 1.00"));
        FPGAVersionlbl->setText(QStringLiteral("FPGA Ver: 1.25"));
        return;
    }
    if (showProgress && MessageForm) {
        MessageForm->MessageLabel->setText(QStringLiteral("Initializing System"));
        MessageForm->show();
    }
}

void TMainForm::IdentityKnown(const TIdentityTexts &texts)
{
    if (Session->Identity().Company == QLatin1String("KT")) {
        KTBlueBanner->show();
        MRDBanner->hide();
    } else if (Session->Identity().Company == QLatin1String("MRD")) {
        KTBlueBanner->hide();
        MRDBanner->show();
    }
    setWindowTitle(texts.Caption);
    SerialNumberlbl->setText(texts.SerialNumber);
    FWVersionlbl->setText(texts.Firmware);
    FPGAVersionlbl->setText(texts.FPGA);

    // The items a model lacks (the 6-channel models' multiplexer item "4") go from the
    // template before the other tabs are generated from it, once.
    const int muxItems = MuxItemCount(Session->ChannelCount());
    if (ChMuxSelect[1]->count() > muxItems)
        ChMuxSelect[1]->SetItems(ChMuxSelect[1]->Items().mid(0, muxItems));
    if (!ChannelTabsCreated)
        CreateChannelTabs();
    if (!StorageBinsCreated)
        UpdateStorageBins();
}

void TMainForm::InitializeEnded(bool showProgress)
{
    PeriodAdj->SetEnabled(true);
    ChPageControl->SetActivePageIndex(0);
    SystemPageControl->SetActivePageIndex(0);
    ApplySystemRules();
    // The settings the read-back did not reach stay greyed, the period's field included.
    ApplyKnownStates();
    if (showProgress && MessageForm)
        MessageForm->close();
    SystemPageControl->setVisible(true);
    ChPageControl->setVisible(true);
}

void TMainForm::ShowReadbackState()
{
    setWindowTitle(Session->Readback().CaptionWithReadbackState());
    ReadbackIncompletelbl->setToolTip(Session->Readback().ReadbackFailure());
    ReadbackIncompletelbl->setVisible(!Session->Readback().ReadbackFailure().isEmpty());
}
