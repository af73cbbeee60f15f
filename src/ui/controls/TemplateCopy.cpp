/*
 * Builds a new control that copies a template control's geometry, font, tooltip and settings under
 * a new parent and object name, so a generated control looks and acts like its template.
 */
#include "ui/controls/TemplateCopy.h"

#include "ui/controls/TPlusSpinEdit.h"

#include <QGroupBox>

namespace TemplateCopy {

void CopyFont(const QWidget *t, QWidget *copy)
{
    // Only a font set on the template itself is copied; an inherited font is left for the copy to
    // inherit from its own parent.
    if (t->testAttribute(Qt::WA_SetFont))
        copy->setFont(t->font());
}

QGroupBox *CopyGroup(const QGroupBox *t, QWidget *parent, const QString &name)
{
    auto *g = new QGroupBox(parent);
    g->setGeometry(t->geometry());
    CopyFont(t, g);
    g->setObjectName(name);
    g->setTitle(t->title());
    g->setToolTip(t->toolTip());
    return g;
}

TPlusSpinEdit *CopyNumeric(const TPlusSpinEdit *t, QWidget *parent, const QString &name)
{
    auto *e = new TPlusSpinEdit(parent);
    e->SetAutoSize(t->AutoSize());
    e->setGeometry(t->geometry());
    CopyFont(t, e);
    e->setObjectName(name);
    e->SetMaxValue(t->MaxValue());
    e->SetMinValue(t->MinValue());
    e->SetIncrement(t->Increment());
    e->SetThousandSeparator(t->ThousandSeparator());
    // The value is assigned after the limits are set and before the decimals.
    e->AssignValue(t->Value());
    e->SetDecimals(t->Decimals());
    e->SetBorderStyle(t->BorderStyle());
    // The copy takes the template's handlers, so one handler serves the template and every copy.
    e->SetOnChange(t->OnChange());
    e->SetOnError(t->OnError());
    e->setToolTip(t->toolTip());
    return e;
}

} // namespace TemplateCopy
