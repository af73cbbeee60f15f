#pragma once

#include "comm/OperatorDialogs.h"

// Answers as an absent operator would: the safe way out of every question (Abort, No,
// Cancel), the text written to standard error. The dialogs of a part that was handed none.
class SilentDialogs : public OperatorDialogs
{
public:
    Button Warning(const QString &text, const QList<Button> &buttons) override;
    void Information(const QString &text) override;
    int PickPort(const QStringList &, int, const QStringList &) override { return -1; }
    QString ChooseFile(QObject *) override { return QString(); }
};
