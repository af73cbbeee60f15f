/*
 * Shows the operator's dialogs as Qt modal widgets: warnings and questions as message boxes,
 * information boxes, the port pick dialog, and a file dialog handed in by the caller. Warning and
 * Question both go through Ask, which maps the caller's buttons onto standard buttons and picks
 * the default and escape answers. For a question with drastic answers, Ask also installs a
 * QuestionGuard on the whole application for as long as exec runs. Each dialog is held by a
 * QPointer because it can be destroyed during its own exec. It is deleted later only if it still
 * exists.
 */
#include "ui/dialogs/MessageBoxDialogs.h"

#include "base/ReadableText.h"
#include "ui/dialogs/TformPickPort.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSet>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <memory>

namespace {
// A value outside the listed buttons maps to NoButton.
QMessageBox::StandardButton Standard(OperatorDialogs::Button b)
{
    switch (b) {
    case OperatorDialogs::Ok:
        return QMessageBox::Ok;
    case OperatorDialogs::Abort:
        return QMessageBox::Abort;
    case OperatorDialogs::Retry:
        return QMessageBox::Retry;
    case OperatorDialogs::Yes:
        return QMessageBox::Yes;
    case OperatorDialogs::No:
        return QMessageBox::No;
    case OperatorDialogs::Ignore:
        return QMessageBox::Ignore;
    case OperatorDialogs::Cancel:
        return QMessageBox::Cancel;
    }
    return QMessageBox::NoButton;
}

// The display name is used when one is set; otherwise the application name.
QString Caption()
{
    const QString name = QApplication::applicationDisplayName();
    return name.isEmpty() ? QApplication::applicationName() : name;
}
} // namespace

namespace {
// Keeps keys meant for something else from answering a question (see
// OperatorDialogs::Question) while it is installed on the application.
class QuestionGuard : public QObject
{
public:
    // The timer starts when the guard is made, just before exec, so the guard interval counts from
    // the box being shown.
    QuestionGuard(QMessageBox *box, QList<QAbstractButton *> drastic)
        : FBox(box), FDrastic(std::move(drastic))
    {
        FShown.start();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only events for the box or its children are judged; once the box is gone, the QPointer
        // is null and everything passes.
        if (!widget || !FBox || (widget != FBox && !FBox->isAncestorOf(widget)))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            // Within QuestionGuardMs of showing, every key press, release and shortcut override is
            // swallowed, so a key already under way cannot answer.
            if (FShown.elapsed() < MessageBoxDialogs::QuestionGuardMs)
                return true;
            // After that interval, releases and overrides pass, and only presses of Return, Enter
            // or Space are judged.
            if (event->type() != QEvent::KeyPress)
                return false;
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space)
                return false;
            // Return goes to the focused button, else to the default one.
            auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            if (!focused || !FBox->isAncestorOf(focused))
                focused = FBox->defaultButton();
            // The press is blocked when there is no target button, or when the target is drastic
            // and the operator never gave it the focus. For example, a drastic default focused by
            // the program is not in FChosen, so Return on it does nothing.
            return !focused || (FDrastic.contains(focused) && !FChosen.contains(focused));
        }
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            auto *button = qobject_cast<QAbstractButton *>(widget);
            // Only Tab, Backtab or a mouse click count as the operator's choice; focus set by code
            // or by other reasons does not.
            if (button && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                           reason == Qt::MouseFocusReason))
                FChosen.insert(button);
            return false;
        }
        default:
            return false;
        }
    }

private:
    // A QPointer, so the filter goes inert rather than touching a deleted box.
    QPointer<QMessageBox> FBox;
    QList<QAbstractButton *> FDrastic;
    QSet<QAbstractButton *> FChosen; // given the focus by the operator
    QElapsedTimer FShown;
};
} // namespace

OperatorDialogs::Button MessageBoxDialogs::Warning(const QString &text,
                                                   const QList<Button> &buttons)
{
    return Ask(text, buttons, {});
}

OperatorDialogs::Button MessageBoxDialogs::Question(const QString &text,
                                                    const QList<Button> &buttons,
                                                    const QList<Button> &drastic)
{
    return Ask(text, buttons, drastic);
}

OperatorDialogs::Button MessageBoxDialogs::Ask(const QString &text, const QList<Button> &buttons,
                                               const QList<Button> &drastic)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, Caption(), ReadableText(text),
                                                QMessageBox::NoButton, FParent);
    // Escape, the title bar's close and the program ending all give the answer that
    // changes least: Abort gives up one attempt, Ignore keeps the program running (a
    // stray Escape on "Communications lost. Restart?" must not end the session), and
    // only then No.
    box->setTextFormat(Qt::PlainText); // a reply is never taken for markup
    // For example, buttons {Yes, Retry} contain none of Abort, Ignore, Cancel or No, so the safe
    // answer is Retry, the last one; with no buttons it is Ok.
    Button safe = buttons.isEmpty() ? Ok : buttons.last();
    for (Button b : {Abort, Ignore, Cancel, No}) {
        if (buttons.contains(b)) {
            safe = b;
            break;
        }
    }
    for (Button b : buttons)
        box->addButton(Standard(b));
    QList<QAbstractButton *> drasticButtons;
    // A drastic answer that is not among the buttons has no button, so it is skipped.
    for (Button b : drastic)
        if (QAbstractButton *button = box->button(Standard(b)))
            drasticButtons << button;
    if (!buttons.isEmpty()) {
        // The default is the first button that is not drastic; none when all are.
        for (Button b : buttons) {
            if (!drastic.contains(b)) {
                box->setDefaultButton(Standard(b));
                break;
            }
        }
        box->setEscapeButton(box->button(Standard(safe)));
    }
    std::unique_ptr<QuestionGuard> guard;
    if (!drastic.isEmpty()) {
        // The focus starts on the answer that changes least, where there is one.
        if (box->defaultButton())
            box->defaultButton()->setFocus();
        guard = std::make_unique<QuestionGuard>(box, drasticButtons);
        // Installed on the application so that the box's key and focus events reach the guard; the
        // guard is reset, and so removed, as soon as exec returns.
        qApp->installEventFilter(guard.get());
    }
    // exec returns the standard button value of the button pressed.
    const int pressed = box->exec();
    guard.reset();
    // The box may have been destroyed during exec, and then the QPointer is null.
    if (box)
        box->deleteLater();
    // A result that matches none of the caller's buttons, such as a box closed in another way,
    // gives the safe answer.
    for (Button b : buttons)
        if (pressed == Standard(b))
            return b;
    return safe;
}

void MessageBoxDialogs::Information(const QString &text)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, Caption(),
                                                ReadableText(text), QMessageBox::Ok, FParent);
    box->setTextFormat(Qt::PlainText);
    box->exec();
    if (box)
        box->deleteLater();
}

int MessageBoxDialogs::PickPort(const QStringList &entries, int selected,
                                const QStringList &toolTips)
{
    const QString chosen = PickPortName(entries, selected, toolTips, QString());
    // A typed address is not among the entries, so indexOf gives -1 for it just as for an empty
    // choice.
    return chosen.isEmpty() ? -1 : int(entries.indexOf(chosen));
}

QString MessageBoxDialogs::PickPortName(const QStringList &entries, int selected,
                                        const QStringList &toolTips, const QString &address)
{
    // Held by QPointer because the dialog may be destroyed while exec runs.
    QPointer<TformPickPort> dialog = new TformPickPort(FParent);
    for (int i = 0; i < entries.size(); ++i) {
        dialog->listPorts->addItem(entries.at(i));
        // Entries beyond the end of toolTips get no tip.
        if (i < toolTips.size())
            dialog->listPorts->setItemData(i, toolTips.at(i), Qt::ToolTipRole);
    }
    // An out-of-range selection leaves the list unselected, so the address field decides the
    // answer.
    dialog->listPorts->setCurrentIndex(selected >= 0 && selected < entries.size() ? selected : -1);
    dialog->editAddress->setText(address);
    // The dialog is sized first so that its rect is final before it is centred on the screen's
    // available area.
    if (QScreen *screen = dialog->screen()) {
        dialog->adjustSize();
        dialog->move(screen->availableGeometry().center() - dialog->rect().center());
    }
    dialog->OKBtn->setFocus();
    const int result = dialog->exec();
    // A dialog destroyed during exec counts as no choice.
    if (!dialog)
        return QString();
    QString chosen;
    if (result == QDialog::Accepted)
        chosen = dialog->ChosenName();
    dialog->deleteLater();
    return chosen;
}

QString MessageBoxDialogs::ChooseFile(QObject *fileDialog)
{
    // A non-file-dialog object gives an empty result; the pointer is checked again after exec,
    // since the dialog may have been destroyed meanwhile.
    QPointer<QFileDialog> dialog = qobject_cast<QFileDialog *>(fileDialog);
    if (!dialog || dialog->exec() != QDialog::Accepted || !dialog ||
        dialog->selectedFiles().isEmpty())
        return QString();
    // Only the first selected file is returned.
    return dialog->selectedFiles().constFirst();
}
