/*
 * Declares the Qt widget form of OperatorDialogs: modal message boxes and the port pick dialog.
 * All of them are parented to the widget given at construction, or are top-level when it is null.
 */
#pragma once

#include "comm/OperatorDialogs.h"

class QWidget;

// The operator's message boxes and the port pick dialog, as modal widgets.
class MessageBoxDialogs : public OperatorDialogs
{
public:
    explicit MessageBoxDialogs(QWidget *parent = nullptr) : FParent(parent) {}

    Button Warning(const QString &text, const QList<Button> &buttons) override;
    Button Question(const QString &text, const QList<Button> &buttons,
                    const QList<Button> &drastic) override;
    // Milliseconds from a question's guard being made during which all key events to the box are
    // swallowed.
    static constexpr int QuestionGuardMs = 500;
    void Information(const QString &text) override;
    int PickPort(const QStringList &entries, int selected, const QStringList &toolTips) override;
    QString PickPortName(const QStringList &entries, int selected, const QStringList &toolTips,
                         const QString &address) override;
    QString ChooseFile(QObject *fileDialog) override;

private:
    // Shared by Warning, which passes no drastic answers, and Question.
    Button Ask(const QString &text, const QList<Button> &buttons, const QList<Button> &drastic);

    QWidget *FParent;
};
