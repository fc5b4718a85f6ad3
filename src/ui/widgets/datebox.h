#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

// A date field that may be empty: typed as yyyy-MM-dd over an edit mask, or picked from a calendar
// that drops down from its button (also Alt+Down or F4). An empty or unfinished entry reads back
// as an invalid QDate.
class DateBox final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DateBox)

public:
    explicit DateBox(QWidget *parent = nullptr);

    // An invalid date empties the field.
    void setDate(const QDate &date);
    QDate date() const;
    // No digit typed.
    bool isEmpty() const;
    // Something typed that is not a date (an unfinished entry, or 2024-02-30).
    bool hasInvalidText() const { return !isEmpty() && !date().isValid(); }
    void clearDate();

    void showCalendar();

Q_SIGNALS:
    void dateChanged(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QCalendarWidget *m_calendar = nullptr;
};
