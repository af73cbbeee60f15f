// The timing diagram: its menu item and the window, which follows the mirrors.

#include "ui/main/TMainForm.h"

#include "ui/diagram/TTimingDiagramForm.h"

#include <QAction>
#include <QMenu>

// Adds a Timing Diagram action to Tools1 whose click opens the diagram window. The window is
// created on first use, given the session's mirrors, channel configurations and a channel-count
// callback, and refreshed on every ConfigurationChanged; later clicks refresh the existing window
// and bring it to the front.
void TMainForm::CreateDiagramParts()
{
    TimingDiagram1 = Tools1->addAction(QStringLiteral("Timing Diagram"));
    TimingDiagram1->setObjectName(QStringLiteral("TimingDiagram1"));
    connect(TimingDiagram1, &QAction::triggered, this, &TMainForm::TimingDiagram1Click);
}

void TMainForm::TimingDiagram1Click()
{
    ShowTimingDiagram();
}

TTimingDiagramForm *TMainForm::ShowTimingDiagram()
{
    if (!TimingDiagramForm) {
        TimingDiagramForm = new TTimingDiagramForm(this);
        // The lambda holds the session pointer and asks for the channel count each time it runs,
        // so a count learned after this call is still seen.
        TimingDiagramForm->SetSource(&Session->Mirrors(), &Session->ChannelConfigs(),
                                     [session = Session] { return session->ChannelCount(); });
        connect(this, &TMainForm::ConfigurationChanged, TimingDiagramForm,
                &TTimingDiagramForm::Refresh);
        TimingDiagramForm->PlaceBeside(this); // later openings keep where the operator put it
    } else {
        TimingDiagramForm->Refresh();
    }
    TimingDiagramForm->show();
    TimingDiagramForm->raise();
    TimingDiagramForm->activateWindow();
    return TimingDiagramForm;
}
