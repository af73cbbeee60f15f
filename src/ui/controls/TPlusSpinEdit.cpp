/*
 * A spin edit that shows a number digit by digit and lets one digit, the focused place, set the
 * step that the arrow keys, the arrow buttons and the wheel add or take away. Keys, clicks, wheel
 * turns and button presses are turned into calls on fModel, which holds the value, the limits and
 * the focused place. fModel calls back through the hooks set in the constructor to report a
 * change, ask for a repaint or ask for a resize. The right edge of the text is fixed by
 * LayoutButtons. The text's left edge and the focused digit's box are worked out lazily by
 * UpdateGeometry, whenever DisplayFieldsInitialized has been cleared. A refused step or digit
 * makes the background flash for FlashDuration. A value outside the limits is drawn in red and
 * gets an extra tooltip line.
 */
#include "ui/controls/TPlusSpinEdit.h"

#include "base/ErrorReport.h"
#include "ui/controls/TSpinArrowButton.h"

#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace {
// These four keys are kept by the control even while its own Enabled is off, both in the
// ShortcutOverride handling and in keyPressEvent.
bool IsArrowKey(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// Only Ctrl is tested; other modifiers held along with it are not checked.
bool IsCtrlZero(const QKeyEvent *e)
{
    return e->key() == Qt::Key_0 && (e->modifiers() & Qt::ControlModifier);
}

// Every place that draws or measures the text goes through this, so widths match what is painted.
// For example, "__1.5" is drawn and measured as "001.5".
QString Drawn(const QString &text)
{
    QString t = text;
    t.replace(u'_', u'0'); // a placeholder shows as a leading zero
    return t;
}
} // namespace

// The order matters here. The buttons and the margins must exist before MeasureFont, which lays
// out the buttons (or sizes the control). The model can only format its text once the widget can
// measure it.
TPlusSpinEdit::TPlusSpinEdit(QWidget *parent) : QWidget(parent)
{
    // Tab reaches the control even when its own Enabled is off; a click focuses it only
    // when it is enabled, which mousePressEvent decides.
    setFocusPolicy(Qt::TabFocus);
    // Every pixel is painted by paintEvent: no background erase, so no flicker on repeat.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    fUpButton = new TSpinArrowButton(TSpinArrowButton::sdUp, this);
    fDownButton = new TSpinArrowButton(TSpinArrowButton::sdDown, this);
    fUpButton->setObjectName(QStringLiteral("fUpButton"));
    fDownButton->setObjectName(QStringLiteral("fDownButton"));
    // The filter lets eventFilter see presses on the buttons before they do, so a disabled control
    // can swallow them.
    fUpButton->installEventFilter(this);
    fDownButton->installEventFilter(this);
    fTimer = new QTimer(this);
    fTimer->setObjectName(QStringLiteral("fTimer"));
    connect(fTimer, &QTimer::timeout, this, &TPlusSpinEdit::TimerTick);
    fFlashTimer = new QTimer(this);
    fFlashTimer->setObjectName(QStringLiteral("fFlashTimer"));
    fFlashTimer->setSingleShot(true);
    fFlashTimer->setInterval(FlashDuration);
    // The flash ends with a repaint. By then Flashing() is false, so the background goes back to
    // the palette's Base colour.
    connect(fFlashTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));

    fModel.OnReportChange = [this] { NotifyChange(); };
    fModel.OnStepChanged = [this] {
        if (fOnSetIncrement)
            fOnSetIncrement(this);
    };
    // Moving the focused place invalidates the cached text start and focus box. FocusRect,
    // CapXStart and paintEvent rebuild them on their next use.
    fModel.OnFocusMoved = [this] { DisplayFieldsInitialized = false; };
    fModel.OnRepaintNeeded = [this] {
        UpdateOutsideMark();
        update();
    };
    fModel.OnSizingNeeded = [this] { Sizing(); };

    const int fw = FrameWidth();
    setContentsMargins(fw, fw, fw, fw);
    const int fontHeight = QFontInfo(font()).pixelSize();
    // The starting width is eight font heights, for example 128 pixels for a 16-pixel font.
    // fSizeHint keeps that size until Sizing replaces it.
    resize(8 * fontHeight, height());
    fSizeHint = size();
    MeasureFont();
    fModel.FormatValueText();
    fModel.UpdateFocusDigit();
}

TPlusSpinEdit::~TPlusSpinEdit()
{
    // The model's hooks point back at this widget; silence them before the members go.
    fModel.OnReportChange = nullptr;
    fModel.OnStepChanged = nullptr;
    fModel.OnFocusMoved = nullptr;
    fModel.OnRepaintNeeded = nullptr;
    fModel.OnSizingNeeded = nullptr;
}

// ---- properties ----

double TPlusSpinEdit::Value() const
{
    return fModel.Value();
}
void TPlusSpinEdit::AssignValue(double v)
{
    fModel.AssignValue(v);
}
void TPlusSpinEdit::SetValue(double v)
{
    fModel.SetValue(v);
}
void TPlusSpinEdit::ShowValue(double v)
{
    fModel.ShowValue(v);
    UpdateOutsideMark();
}
void TPlusSpinEdit::ShowRefused(double v)
{
    ShowValue(v);
    Flash();
}
int TPlusSpinEdit::IntValue() const
{
    return fModel.IntValue();
}
void TPlusSpinEdit::SetIntValue(int v)
{
    fModel.SetIntValue(v);
}
QString TPlusSpinEdit::Text() const
{
    return fModel.Text();
}
double TPlusSpinEdit::MaxValue() const
{
    return fModel.MaxValue();
}
void TPlusSpinEdit::SetMaxValue(double x)
{
    fModel.SetMaxValue(x);
    UpdateOutsideMark();
}
double TPlusSpinEdit::MinValue() const
{
    return fModel.MinValue();
}
void TPlusSpinEdit::SetMinValue(double x)
{
    fModel.SetMinValue(x);
    UpdateOutsideMark();
}
double TPlusSpinEdit::Increment() const
{
    return fModel.Increment();
}
void TPlusSpinEdit::SetIncrement(double x)
{
    fModel.SetIncrement(x);
}
int TPlusSpinEdit::IncExponent() const
{
    return fModel.IncExponent();
}
void TPlusSpinEdit::SetIncExponent(int k)
{
    fModel.SetIncExponent(k);
}
int TPlusSpinEdit::Decimals() const
{
    return fModel.Decimals();
}
void TPlusSpinEdit::SetDecimals(int n)
{
    fModel.SetDecimals(n);
}
int TPlusSpinEdit::LeadingDigits() const
{
    return fModel.LeadingDigits();
}
void TPlusSpinEdit::SetLeadingDigits(int n)
{
    fModel.SetLeadingDigits(n);
}
int TPlusSpinEdit::Base() const
{
    return fModel.Base();
}
void TPlusSpinEdit::SetBase(int b)
{
    fModel.SetBase(b);
}
QChar TPlusSpinEdit::ThousandSeparator() const
{
    return fModel.ThousandSeparator();
}
void TPlusSpinEdit::SetThousandSeparator(QChar ch)
{
    fModel.SetThousandSeparator(ch);
}
bool TPlusSpinEdit::AutoSize() const
{
    return fModel.AutoSize();
}
bool TPlusSpinEdit::TrackSpin() const
{
    return fModel.TrackSpin();
}
void TPlusSpinEdit::SetTrackSpin(bool on)
{
    fModel.SetTrackSpin(on);
}
bool TPlusSpinEdit::EditorEnabled() const
{
    return fEditorEnabled;
}
void TPlusSpinEdit::SetEditorEnabled(bool on)
{
    fEditorEnabled = on;
}
bool TPlusSpinEdit::EnterRequired() const
{
    return fEnterReq;
}
void TPlusSpinEdit::SetEnterRequired(bool on)
{
    fEnterReq = on;
}
TPlusSpinEdit::TBorderStyle TPlusSpinEdit::BorderStyle() const
{
    return fBorderStyle;
}
bool TPlusSpinEdit::Enabled() const
{
    return fEnabled;
}
void TPlusSpinEdit::RightZero()
{
    fModel.RightZero();
}
const TNotifyEvent &TPlusSpinEdit::OnChange() const
{
    return fOnChange;
}
void TPlusSpinEdit::SetOnChange(TNotifyEvent handler)
{
    fOnChange = std::move(handler);
}
const TNotifyEvent &TPlusSpinEdit::OnSetIncrement() const
{
    return fOnSetIncrement;
}
void TPlusSpinEdit::SetOnSetIncrement(TNotifyEvent handler)
{
    fOnSetIncrement = std::move(handler);
}
QAbstractButton *TPlusSpinEdit::UpButton() const
{
    return fUpButton;
}
QAbstractButton *TPlusSpinEdit::DownButton() const
{
    return fDownButton;
}

void TPlusSpinEdit::SetAutoSize(bool on)
{
    // Turning AutoSize off leaves the control at whatever size it has; only turning it on resizes
    // at once.
    fModel.SetAutoSizeFlag(on);
    if (on)
        Sizing();
}

void TPlusSpinEdit::SetBorderStyle(TBorderStyle style)
{
    if (style == fBorderStyle)
        return;
    fBorderStyle = style;
    const int fw = FrameWidth();
    setContentsMargins(fw, fw, fw, fw);
    LayoutButtons();
    update();
}

// fEnabled is the control's own flag, not QWidget's, so the control still takes Tab focus and
// events while it is off. LayoutButtons redraws the arrow glyphs in the matching look.
void TPlusSpinEdit::SetEnabled(bool on)
{
    fEnabled = on;
    if (!on)
        EndSpin(); // a spin cut short by disabling still reports what it changed
    LayoutButtons();
    update();
}

void TPlusSpinEdit::NotifyChange()
{
    // Both a handler and fReportsChanges are needed; with fReportsChanges off, changes from the
    // model are dropped silently.
    if (fOnChange && fReportsChanges)
        fOnChange(this);
}

QSize TPlusSpinEdit::sizeHint() const
{
    return fSizeHint;
}

QSize TPlusSpinEdit::minimumSizeHint() const
{
    // The smallest useful size: one digit's width beside the arrows, inside the border.
    return QSize(ButtonWidth() + 2 * FrameWidth() + fDigitWidth, fSizeHint.height());
}

// ---- geometry ----

int TPlusSpinEdit::FrameWidth() const
{
    return fBorderStyle == bsSingle ? 1 : 0;
}

int TPlusSpinEdit::ButtonWidth() const
{
    // For example, an 8-pixel digit gives 8 + 4 + 8 = 20 pixels; a very small font still gets 10.
    return std::max(fDigitWidth + fDigitWidth / 2 + 8, 10);
}

void TPlusSpinEdit::MeasureFont()
{
    const QFontMetrics fm(font());
    fDigitHeight = fm.height();
    fDigitWidth = fm.horizontalAdvance(u'0');
    if (fModel.AutoSize())
        Sizing();
    else
        LayoutButtons();
}

void TPlusSpinEdit::Sizing()
{
    // A digit height of 0 means the font has not been measured yet.
    if (fDigitHeight == 0)
        return;
    // The height is the text height plus a third, made odd. A 16-pixel height gives 16 + 5 = 21; a
    // 15-pixel one gives 20, which becomes 21.
    int h = fDigitHeight + fDigitHeight / 3;
    if (h % 2 == 0)
        ++h;
    // Only a limited model is narrowed to fit its widest value; otherwise the current width is
    // kept.
    const int w = fModel.Limited() ? FittingWidth() : width();
    fSizeHint = QSize(w, h);
    updateGeometry();
    resize(w, h);
    LayoutButtons();
}

int TPlusSpinEdit::FittingWidth() const
{
    const int base = fModel.Base();
    // The wider of the two limits is the one with more digits in the current base. On a tie
    // MinValue is measured.
    const double widest = TPlusSpinValue::DigitCount(base, fModel.MaxValue()) >
                                  TPlusSpinValue::DigitCount(base, fModel.MinValue())
                              ? fModel.MaxValue()
                              : fModel.MinValue();
    const QFontMetrics fm(font());
    // half a digit of margin on each side of the text, the arrows and the border
    return fm.horizontalAdvance(fModel.FormatText(widest)) + fDigitWidth + ButtonWidth() +
           2 * FrameWidth();
}

void TPlusSpinEdit::LayoutButtons()
{
    if (!fUpButton || fDigitWidth == 0)
        return;
    const QRect cr = contentsRect();
    const int w = ButtonWidth();
    const int ch = cr.height();
    // The buttons sit flush with the right of the contents. The upper one gets the smaller half of
    // an odd height: 19 pixels give 9 above and 10 below.
    const int x = cr.right() + 1 - w;
    fUpButton->setGeometry(x, cr.top(), w, ch / 2);
    fDownButton->setGeometry(x, cr.top() + ch / 2, w, ch - ch / 2);
    fUpButton->SetGlyph(w, fEnabled);
    fDownButton->SetGlyph(w, fEnabled);
    // The text is right-aligned half a digit to the left of the buttons, and centred vertically in
    // the contents.
    fCapXStop = x - fDigitWidth / 2;
    fCapYStart = cr.top() + (ch - fDigitHeight) / 2;
    fModel.UpdateFocusDigit();
    update();
}

QRect TPlusSpinEdit::FocusRect() const
{
    EnsureGeometry();
    return fFocusRect;
}

int TPlusSpinEdit::CapXStart() const
{
    EnsureGeometry();
    return fCapXStart;
}

void TPlusSpinEdit::EnsureGeometry() const
{
    if (!DisplayFieldsInitialized)
        UpdateGeometry();
}

// This is const but fills the cached fields that EnsureGeometry relies on. The focused place is a
// 1-based index from the left, clamped into the text. For "12.5" with index 2, the box runs from
// the end of "1" to the end of "12", at the height of the text.
void TPlusSpinEdit::UpdateGeometry() const
{
    if (fDigitWidth == 0)
        return;
    const QFontMetrics fm(font());
    const QString t = Drawn(fModel.Text());
    fCapXStart = fCapXStop - fm.horizontalAdvance(t);
    // Empty text leaves an empty focus box, but the cache is still marked valid, so painting does
    // not recompute it on every frame.
    if (t.isEmpty()) {
        fFocusRect = QRect();
        DisplayFieldsInitialized = true;
        return;
    }
    const int idx = std::clamp(fModel.FocusIndex(), 1, int(t.size()));
    const int right = fCapXStart + fm.horizontalAdvance(t.left(idx)) - 1;
    const int left = right - fm.horizontalAdvance(t[idx - 1]) + 1;
    fFocusRect = QRect(QPoint(left, fCapYStart), QPoint(right, fCapYStart + fDigitHeight - 1));
    DisplayFieldsInitialized = true;
}

void TPlusSpinEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutButtons();
}

void TPlusSpinEdit::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes the digit sizes, which the layout and the autosize depend on.
    if (event->type() == QEvent::FontChange)
        MeasureFont();
    else if (event->type() == QEvent::PaletteChange)
        update();
}

// ---- painting ----

void TPlusSpinEdit::paintEvent(QPaintEvent *)
{
    EnsureGeometry();
    QPainter p(this);
    if (fBorderStyle == bsSingle) {
        p.setPen(palette().color(QPalette::Dark));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect cr = contentsRect();
    const QRect area(cr.left(), cr.top(), fUpButton->x() - cr.left(), cr.height());
    // Clipping to the area left of the buttons keeps a text wider than the field from being drawn
    // over the arrows.
    p.setClipRect(area);
    p.fillRect(area, Flashing() ? RefusedColor() : palette().color(QPalette::Base));

    const QFontMetrics fm(font());
    const int baseline = fCapYStart + fm.ascent();
    const QString t = Drawn(fModel.Text());
    p.setFont(font());
    // The disabled grey takes precedence over the red of an out-of-range value.
    p.setPen(!fEnabled        ? QColor(128, 128, 128)
             : fOutsideMarked ? OutsideRangeColor()
                              : palette().color(QPalette::Text));
    p.drawText(QPoint(fCapXStart, baseline), t);

    const int idx = fModel.FocusIndex();
    // The index is not clamped here as it is in UpdateGeometry. A focused place outside the text
    // still gets its box filled, but no digit is redrawn in it.
    const bool inText = idx >= 1 && idx <= t.size();
    if (hasFocus()) {
        p.fillRect(fFocusRect, QColor(0, 0, 255));
        if (inText) {
            p.setPen(Qt::white);
            p.drawText(QPoint(fFocusRect.left(), baseline), QString(t[idx - 1]));
        }
        if (!fModel.Spinning()) {
            // the caret: a 2-pixel bar under the focused digit, inverting what it covers
            p.setCompositionMode(QPainter::RasterOp_NotDestination);
            p.fillRect(QRect(fFocusRect.left(), fFocusRect.bottom(), fFocusRect.width() - 1, 2),
                       Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
    } else if (inText) {
        // Without focus, a plain underline marks the digit that sets the step.
        p.setPen(Qt::black);
        p.drawLine(fFocusRect.left(), fFocusRect.bottom(), fFocusRect.right() - 1,
                   fFocusRect.bottom());
    }
}

// ---- focus ----

void TPlusSpinEdit::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void TPlusSpinEdit::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    EndSpin(); // the key or button release that would end the spin goes elsewhere now
    update();
}

// ---- keyboard ----

int TPlusSpinEdit::TypedDigit(const QKeyEvent *e) const
{
    if (!fEditorEnabled || e->text().size() != 1 ||
        (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return -1;
    const int d = TPlusSpinValue::DigitValue(e->text()[0]);
    return d < fModel.Base() ? d : -1;
}

bool TPlusSpinEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The arrow keys, and Ctrl+0 and the base's digits while they do something, belong
        // to the control, not to menus, dialogs or tab pages around it. Every other key (a
        // letter that is no digit of the base) stays free for their shortcuts.
        auto *ke = static_cast<QKeyEvent *>(event);
        // The arrow keys are claimed even when disabled, matching keyPressEvent, which accepts
        // them so the focus does not leave.
        if (IsArrowKey(ke->key()) || (fEnabled && (IsCtrlZero(ke) || TypedDigit(ke) >= 0))) {
            ke->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TPlusSpinEdit::keyPressEvent(QKeyEvent *e)
{
    if (!fEnabled) {
        if (IsArrowKey(e->key()))
            e->accept(); // inert, but the arrows still do not move the focus elsewhere
        else
            e->ignore();
        return;
    }
    const int E = fModel.IncExponent();
    switch (e->key()) {
    case Qt::Key_Left:
        // Moves the step one place above the focused digit, but only while that digit's box stands
        // more than nearly a digit's width from the left of the contents.
        if (FocusRect().left() - contentsRect().left() > fDigitWidth - 2)
            fModel.SetIncExponent(fModel.FocusExponent() + 1);
        e->accept();
        return;
    case Qt::Key_Right:
        // The step stops at the last decimal: with 2 decimals the lowest place is -2.
        if (E > -fModel.Decimals())
            fModel.SetIncExponent(E - 1);
        e->accept();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A held key sends repeated presses; the spin begins only on the first of them.
        if (!fModel.Spinning()) {
            fModel.BeginSpin();
            update(); // hides the caret
        }
        if (e->key() == Qt::Key_Up)
            StepUp(this);
        else
            StepDown(this);
        e->accept();
        return;
    default:
        break;
    }
    if (IsCtrlZero(e)) {
        fModel.RightZero();
        e->accept();
        return;
    }
    if (TypedDigit(e) >= 0) {
        // A digit that cannot form a number is reported through fOnError. A valid one that the
        // model refuses flashes instead.
        const std::optional<double> v = fModel.TypedValue(e->text()[0]);
        if (!v)
            ReportWith(fOnError, QStringLiteral("Not a valid number"));
        else if (!fModel.ApplyTyped(*v))
            Flash(); // the digit would leave the limits: refused, the focus stays on it
        e->accept();
        return;
    }
    // Keys the control does not use, such as Tab, go on to QWidget.
    QWidget::keyPressEvent(e);
}

void TPlusSpinEdit::keyReleaseEvent(QKeyEvent *e)
{
    if (!fEnabled)
        return;
    // A held key repeats as press/release pairs on some systems; only the real release
    // ends the spin.
    if (e->isAutoRepeat()) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    if (fModel.Spinning()) {
        fModel.EndSpin();
        update(); // shows the caret again
    }
    QWidget::keyReleaseEvent(e);
}

// ---- mouse ----

void TPlusSpinEdit::mousePressEvent(QMouseEvent *e)
{
    // The click is accepted even when disabled, so it does not pass on to the parent.
    e->accept();
    if (!fEnabled)
        return;
    // Only the left button moves the step to the digit under the pointer; any button focuses the
    // control.
    if (e->button() == Qt::LeftButton)
        fModel.SetIncExponent(PlaceAt(int(e->position().x())));
    if (hasFocus())
        update();
    else
        setFocus(Qt::MouseFocusReason);
}

// Returns the place (power of the base) of the character under x. For "12.50" with 2 decimals, a
// click on "2" walks left from -2 through "5" to 0, skipping the point, and returns 0. A click
// left of the whole text returns one place above the leading digit.
int TPlusSpinEdit::PlaceAt(int x) const
{
    EnsureGeometry();
    const QFontMetrics fm(font());
    const QChar sep = fModel.InternalThousandSeparator();
    QString t = Drawn(fModel.Text());
    t.chop(1);
    int E = -fModel.Decimals();
    // t is the text left of the candidate character; move the candidate left until the
    // point lies in it, skipping the point and separators.
    while (!t.isEmpty() && fm.horizontalAdvance(t) > x - fCapXStart) {
        ++E;
        t.chop(1);
        // The point is skipped on reaching place 0, and so is a separator standing before the new
        // candidate.
        if (!t.isEmpty() && (E == 0 ? fModel.Decimals() > 0 : !sep.isNull() && t.back() == sep))
            t.chop(1);
    }
    if (x < fCapXStart)
        ++E;
    return E;
}

void TPlusSpinEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    e->accept();
    if (!fEnabled)
        return;
    // The first click of the pair has already set the step to the clicked digit.
    fModel.RightZero(); // the first click of the pair already focused the digit
}

void TPlusSpinEdit::wheelEvent(QWheelEvent *e)
{
    // Only the field being worked in takes the wheel; over any other the wheel passes on
    // to whatever holds it (a scrolling page), as for the lists.
    const int delta = e->angleDelta().y();
    // An ignored wheel event goes on to the parent.
    if (!hasFocus() || delta == 0) {
        e->ignore();
        return;
    }
    e->accept();
    if (!fEnabled)
        return;
    // Over the text the wheel works the digit under the pointer; over the arrows the
    // focused one.
    const int x = int(e->position().x());
    // The check x < fUpButton->x() tells a pointer over the text from one over the arrows.
    if (x < fUpButton->x())
        fModel.SetIncExponent(PlaceAt(x));
    // One step per notch, whatever the system's lines per notch; a high-resolution wheel
    // gathers its small deltas to a notch, and a turn the other way starts afresh.
    if ((fWheelDelta > 0 && delta < 0) || (fWheelDelta < 0 && delta > 0))
        fWheelDelta = 0;
    fWheelDelta += delta;
    bool refused = false;
    // A fast turn can give several steps at once. Any refusal among them flashes once, after all
    // the steps.
    while (fWheelDelta >= WheelNotch) {
        fWheelDelta -= WheelNotch;
        refused |= !fModel.Step(+1);
    }
    while (fWheelDelta <= -WheelNotch) {
        fWheelDelta += WheelNotch;
        refused |= !fModel.Step(-1);
    }
    if (refused)
        Flash();
}

// ---- refused digits ----

QColor TPlusSpinEdit::RefusedColor()
{
    return QColor(255, 176, 176);
}

bool TPlusSpinEdit::Flashing() const
{
    // Active for FlashDuration after the last refusal.
    return fFlashTimer->isActive();
}

void TPlusSpinEdit::Flash()
{
    fFlashTimer->start(); // restarted by a further refusal
    update();
}

// ---- a value outside the limits ----

QString TPlusSpinEdit::OutsideRangeText()
{
    return QStringLiteral("Read from the instrument: outside this field's range");
}

QColor TPlusSpinEdit::OutsideRangeColor()
{
    return QColor(192, 0, 0);
}

void TPlusSpinEdit::UpdateOutsideMark()
{
    // The mark is only touched when the state changes. The line is removed and added again, so
    // other tooltip lines stay. The "outsideRange" dynamic property lets a style sheet select the
    // field.
    const bool outside = fModel.OutsideLimits();
    if (outside == fOutsideMarked)
        return;
    fOutsideMarked = outside;
    setProperty("outsideRange", outside);
    const QString line = OutsideRangeText();
    // Splitting with SkipEmptyParts also drops any blank lines already in the tooltip.
    QStringList tip = toolTip().split(u'\n', Qt::SkipEmptyParts);
    tip.removeAll(line);
    if (outside)
        tip.append(line);
    setToolTip(tip.join(u'\n'));
    update();
}

// ---- arrow buttons and auto-repeat ----

bool TPlusSpinEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the event. Returning false lets the button handle it, so it shows
    // pressed and its isDown() is true, which StepUp and StepDown rely on.
    if (watched != fUpButton && watched != fDownButton)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!fEnabled)
            return true; // inert: the button does not even show itself pressed
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            ButtonMouseDown(static_cast<TSpinArrowButton *>(watched));
        return false;
    case QEvent::MouseButtonRelease:
        if (!fEnabled)
            return true;
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            ButtonMouseUp();
        return false;
    default:
        return false;
    }
}

void TPlusSpinEdit::ButtonMouseDown(TSpinArrowButton *button)
{
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // The first step is taken at once. The timer first waits SpinStartDelay; the first tick
    // switches it to SpinRepeatInterval inside StepUp or StepDown.
    fModel.BeginSpin();
    fTickStep = button == fUpButton ? &TPlusSpinEdit::StepUp : &TPlusSpinEdit::StepDown;
    fTimer->setInterval(SpinStartDelay);
    fTimer->start();
    (this->*fTickStep)(button);
    update();
}

void TPlusSpinEdit::ButtonMouseUp()
{
    EndSpin();
}

void TPlusSpinEdit::EndSpin()
{
    // The timer is stopped always; the model's spin is ended only if one is running. This is also
    // reached on focus loss and on disabling.
    fTimer->stop();
    if (fModel.Spinning()) {
        fModel.EndSpin();
        update();
    }
}

void TPlusSpinEdit::TimerTick()
{
    // fTickStep stays null until a button is first pressed.
    if (fTickStep)
        (this->*fTickStep)(fTimer);
}

void TPlusSpinEdit::StepUp(QObject *sender)
{
    if (!fEnabled)
        return;
    // The sender tells timer ticks from keys and the first press. A tick while the pointer is off
    // the button steps nothing, but the timer keeps running, so the spin resumes when the pointer
    // comes back.
    if (sender == fTimer) {
        fTimer->setInterval(SpinRepeatInterval);
        if (!fUpButton->isDown())
            return; // the pointer is off the held button: the spin pauses
    }
    if (!fModel.Step(+1))
        Flash();
}

void TPlusSpinEdit::StepDown(QObject *sender)
{
    if (!fEnabled)
        return;
    // The same as StepUp: a tick while the down button is not held steps nothing, but the timer
    // keeps running.
    if (sender == fTimer) {
        fTimer->setInterval(SpinRepeatInterval);
        if (!fDownButton->isDown())
            return;
    }
    if (!fModel.Step(-1))
        Flash();
}
