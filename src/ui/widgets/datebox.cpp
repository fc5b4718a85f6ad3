/*
 * DateBox is a line edit that holds a date typed over an input mask or picked from a calendar
 * popup. date() parses the text with Dates::DateFormat, so an empty or unfinished entry gives an
 * invalid QDate, and dateChanged carries that value on every text change. The popup frame and its
 * calendar are built on the first showCalendar() and reused after that. Picking a date writes it
 * through setDate() and gives focus back to the field. The key, focus and mouse handlers open the
 * popup from the keyboard, clear a fully selected date, and put the cursor at the year when the
 * field is empty.
 */
#include "datebox.h"

#include "store/clock.h"
#include "store/dates.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Digits typed over "____-__-__"; the mask keeps the separators in place.
const QString InputMask = u"9999-99-99;_"_s;

// Paints a 16×16 calendar in the palette's text and base colours: an outlined page, a red band at
// the top and two rows of three dots.
QIcon calendarIcon(const QPalette &palette)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette.color(QPalette::Text);
    painter.setPen(QPen(ink, 1));
    painter.setBrush(palette.color(QPalette::Base));
    painter.drawRect(QRectF(1.5, 2.5, 13, 12));
    painter.fillRect(QRectF(2, 3, 12, 3), QColor(200, 60, 50));
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // Dots sit at x = 3.5, 7 and 10.5 and at y = 8 and 11.
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column)
            painter.drawRect(QRectF(3.5 + column * 3.5, 8 + row * 3, 2, 2));
    }
    return QIcon(pixmap);
}

} // namespace

DateBox::DateBox(QWidget *parent)
    : QLineEdit(parent)
{
    setInputMask(InputMask);
    setPlaceholderText(u"yyyy-MM-dd"_s);
    QAction *drop = addAction(calendarIcon(palette()), QLineEdit::TrailingPosition);
    drop->setToolTip(u"选择日期"_s);
    connect(drop, &QAction::triggered, this, &DateBox::showCalendar);
    // Fires on each typed digit, so listeners get an invalid QDate until the entry is a whole
    // date.
    connect(this, &QLineEdit::textChanged, this, [this] { Q_EMIT dateChanged(date()); });
    setMinimumWidth(fontMetrics().horizontalAdvance(u"0000-00-00"_s) + 48);
}

void DateBox::setDate(const QDate &date)
{
    // An invalid date leaves the field empty rather than holding a partial text.
    setText(date.isValid() ? date.toString(Dates::DateFormat) : QString());
}

QDate DateBox::date() const
{
    return QDate::fromString(text(), Dates::DateFormat);
}

bool DateBox::isEmpty() const
{
    // With the mask the text of an empty field is "--".
    for (const QChar c : text()) {
        // One digit is enough to count as typed, so "2" is not empty even though date() is still
        // invalid; hasInvalidText() relies on this.
        if (c.isDigit())
            return false;
    }
    return true;
}

void DateBox::clearDate()
{
    clear();
}

void DateBox::showCalendar()
{
    // Built only once, with the calendar as a child of the popup frame; later calls find the frame
    // again through parentWidget().
    if (!m_calendar) {
        auto *popup = new QFrame(this, Qt::Popup);
        popup->setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(popup);
        layout->setContentsMargins(1, 1, 1, 1);
        m_calendar = new QCalendarWidget(popup);
        m_calendar->setGridVisible(true);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
        layout->addWidget(m_calendar);
        // One handler serves activated (Enter, double click) and clicked, so a single click picks
        // the date, closes the popup and gives focus back to the field.
        auto choose = [this, popup](const QDate &chosen) {
            setDate(chosen);
            popup->hide();
            setFocus(Qt::PopupFocusReason);
        };
        connect(m_calendar, &QCalendarWidget::activated, this, choose);
        connect(m_calendar, &QCalendarWidget::clicked, this, choose);
    }
    QWidget *popup = m_calendar->parentWidget();
    // Opens on the typed date, or on Clock::today() when the field is empty or unfinished.
    m_calendar->setSelectedDate(date().isValid() ? date() : Clock::today());
    // Sized first so that height() and width() below are the popup's real size.
    popup->adjustSize();
    QPoint position = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        // Flips above the field when the popup would run past the screen's usable bottom.
        if (position.y() + popup->height() > available.bottom())
            position.setY(mapToGlobal(QPoint(0, 0)).y() - popup->height());
        // Keeps the popup on screen: if the usable area ends at x 1919, a 300-wide popup under a
        // field at x 1800 moves to x 1619.
        position.setX(qBound(available.left(), position.x(), available.right() - popup->width()));
    }
    popup->move(position);
    popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F4 || (event->key() == Qt::Key_Down && event->modifiers() & Qt::AltModifier)) {
        showCalendar();
        return;
    }
    // Delete or Backspace over a fully selected date empties the field.
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && selectedText() == text()) {
        clearDate();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Typing starts at the year: an empty field puts the cursor at the start; tabbing into a filled
    // one selects it for retyping.
    const bool byKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
    // Deferred to the event loop so it runs after the focus handling already queued; it is skipped
    // if focus has left by then.
    QTimer::singleShot(0, this, [this, byKeyboard] {
        if (!hasFocus())
            return;
        if (isEmpty())
            setCursorPosition(0);
        else if (byKeyboard)
            selectAll();
    });
}

void DateBox::mousePressEvent(QMouseEvent *event)
{
    QLineEdit::mousePressEvent(event);
    // A click on an empty field would leave the cursor where it landed; moving it to the start
    // makes typing begin at the year.
    if (isEmpty())
        setCursorPosition(0);
}
