/*
 * EditDialog is a base dialog whose subclasses add fields with addField() and its helpers. Each
 * field takes three cells of a QGridLayout (caption, field, required mark), flowing across
 * m_columns field columns, with the position tracked by m_nextCell. Each added field is chained
 * into the tab order ahead of OK and Cancel. Number fields made by makeNumberField() are kept with
 * their refusal messages. accept() checks those fields first, then the subclass's validate(), then
 * save(), and closes only when all three pass.
 */
#include "editdialog.h"

#include "datebox.h"
#include "messageservice.h"
#include "shell/appcontext.h"
#include "windowhelpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Each field takes three cells of the grid: caption, field, and the required mark.
constexpr int CellsPerField = 3;

// Lets through, as unfinished, any text of digits, signs and points the pattern does not hold, so it
// stays as typed until OK refuses it.
class NumberValidator final : public QRegularExpressionValidator
{
public:
    using QRegularExpressionValidator::QRegularExpressionValidator;

    // Texts the pattern refuses but that consist only of digits, points, commas, signs and spaces
    // become Intermediate instead of being dropped. For example, "12.34567" in an amount field is
    // kept as typed and refused at OK, while a letter is still rejected as it is typed.
    State validate(QString &input, int &position) const override
    {
        static const QRegularExpression numberLike(QRegularExpression::anchoredPattern(u"[\\d.,+\\- ]*"_s));
        const State state = QRegularExpressionValidator::validate(input, position);
        return state == Invalid && numberLike.match(input).hasMatch() ? Intermediate : state;
    }
};

} // namespace

EditDialog::EditDialog(AppContext &app, const QString &caption, QWidget *parent)
    : QDialog(parent)
    , m_app(app)
{
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ApplyFontSize(this, app.settings);

    auto *layout = new QVBoxLayout(this);
    // Sized by its fields: stretching the dialog would only spread them apart.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_fields = new QGridLayout;
    m_fields->setHorizontalSpacing(6);
    m_fields->setVerticalSpacing(8);
    layout->addLayout(m_fields);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    m_ok = new QPushButton(u"确定(&O)"_s, this);
    m_cancel = new QPushButton(u"取消(&C)"_s, this);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &EditDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &EditDialog::reject);
}

void EditDialog::setFieldColumns(int columns)
{
    // Clamped to at least one column.
    m_columns = qMax(1, columns);
}

QWidget *EditDialog::addField(const QString &caption, QWidget *field, bool required, QWidget *trailing, int span)
{
    span = qBound(1, span, m_columns);
    // Example with 2 columns: m_nextCell 3 (row 1, right column) and span 2 gives 1 + 2 > 2, so
    // m_nextCell becomes 4 and the field starts row 2 at the left.
    if (m_nextCell % m_columns + span > m_columns)
        m_nextCell += m_columns - m_nextCell % m_columns; // a wide field starts a new line
    const int row = m_nextCell / m_columns;
    // A field column's caption is at grid column c, the field at c+1, and the mark after the
    // field's last spanned column.
    const int column = (m_nextCell % m_columns) * CellsPerField;

    auto *label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(field);
    m_fields->addWidget(label, row, column);

    QWidget *content = field;
    if (trailing) {
        content = new QWidget(this);
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        line->addWidget(field, 1);
        line->addWidget(trailing);
    } else if (field->parentWidget() != this) {
        // Reparented so the dialog owns the field. With a trailing widget, the line layout inside
        // content takes the field instead.
        field->setParent(this);
    }
    // A span of 2 from c = 0 covers grid columns 1 to 4, which takes over the next field column's
    // mark, caption and field cells; the mark then goes to column 5.
    m_fields->addWidget(content, row, column + 1, 1, (span - 1) * CellsPerField + 1);

    auto *mark = new QLabel(required ? u"*"_s : QString(), this);
    mark->setStyleSheet(u"color: red;"_s);
    mark->setFixedWidth(mark->fontMetrics().horizontalAdvance(u'*') + 4);
    m_fields->addWidget(mark, row, column + (span - 1) * CellsPerField + 2);
    // Only field cells stretch; captions and marks keep their natural width.
    m_fields->setColumnStretch(column + 1, 1);

    // Tab and Enter walk the fields in the order they were added, then OK and Cancel; the first
    // field has the cursor when the dialog opens.
    if (m_lastField)
        setTabOrder(m_lastField, field);
    else
        field->setFocus(Qt::OtherFocusReason);
    // Redone for every field, so OK and Cancel always follow the most recently added field.
    setTabOrder(field, m_ok);
    setTabOrder(m_ok, m_cancel);
    m_lastField = field;

    m_nextCell += span;
    return field;
}

QLineEdit *EditDialog::addTextField(const QString &caption, int maxLength, bool required, int span)
{
    auto *field = new QLineEdit(this);
    if (maxLength > 0)
        field->setMaxLength(maxLength);
    addField(caption, field, required, nullptr, span);
    return field;
}

DateBox *EditDialog::addDateField(const QString &caption, bool required)
{
    auto *field = new DateBox(this);
    addField(caption, field, required);
    return field;
}

QLineEdit *EditDialog::addAmountField(const QString &caption, bool required, QWidget *trailing)
{
    // Up to 12 whole digits and up to 4 decimals; the refusal message names the field by its
    // caption.
    QLineEdit *field = makeNumberField(u"\\d{0,12}(\\.\\d{0,4})?"_s, caption + u"不是有效的金额，请重新输入！"_s);
    addField(caption, field, required, trailing);
    return field;
}

QLineEdit *EditDialog::makeNumberField(const QString &pattern, const QString &refusal)
{
    auto *field = new QLineEdit(this);
    field->setValidator(new NumberValidator(QRegularExpression(pattern), field));
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Registered whether or not the field is later passed to addField(), so accept() checks it
    // either way.
    m_numberFields.append({field, refusal});
    return field;
}

QString EditDialog::amountText(const std::optional<Money> &amount)
{
    if (!amount)
        return {};
    QString text = amount->toString(4);
    // Drops trailing zeros but keeps two decimals: "12.3400" becomes "12.34", "12.3450" becomes
    // "12.345" and "12.0000" becomes "12.00".
    while (text.endsWith(u'0') && text.size() - text.indexOf(u'.') > 3)
        text.chop(1);
    return text;
}

std::optional<Money> EditDialog::amountOf(const QLineEdit *field)
{
    // As many decimals as the amount field lets through and amountText shows.
    return Money::fromString(field->text(), 4);
}

QToolButton *EditDialog::makeMoreButton(const QString &hint, std::function<void()> run)
{
    auto *button = new QToolButton(this);
    button->setText(u"…"_s);
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus); // Enter and Tab walk the fields, not the helpers beside them
    // A throwing helper shows its error here instead of letting the exception leave the Qt slot.
    connect(button, &QToolButton::clicked, this, [this, run = std::move(run)] {
        try {
            run();
        } catch (const std::exception &failure) {
            MessageService::showError(this, failure);
        }
    });
    return button;
}

bool EditDialog::refuse(QWidget *field, const QString &message)
{
    MessageService::information(this, message);
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        // Selecting the whole text lets the user retype the refused value in one go.
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->selectAll();
    }
    return false;
}

bool EditDialog::checkDateText(DateBox *field, const QString &caption)
{
    return !field->hasInvalidText() || refuse(field, caption + u"不是有效的日期，请重新输入！"_s);
}

void EditDialog::accept()
{
    // Checked before validate(). A non-empty number field that holds only an Intermediate text is
    // refused with its own message; empty fields pass this check.
    for (const auto &[field, refusal] : std::as_const(m_numberFields)) {
        if (!field->text().trimmed().isEmpty() && !field->hasAcceptableInput()) {
            refuse(field, refusal);
            return;
        }
    }
    if (!validate())
        return;
    try {
        // Any exception from save() keeps the dialog open; QDialog::accept() runs only after
        // save() returns.
        save();
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return;
    }
    QDialog::accept();
}

void EditDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Long texts show their beginning, not their end where loading left the cursor.
    const QList<QLineEdit *> edits = findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        // The focused field keeps its cursor and selection.
        if (edit != focusWidget())
            edit->home(false);
    }
}

void EditDialog::keyPressEvent(QKeyEvent *event)
{
    QWidget *focus = focusWidget();
    const bool onButton = qobject_cast<QAbstractButton *>(focus) != nullptr;
    const bool multiLine = qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus);
    // Plain Enter moves to the next field like Tab, except on a button or in a multi-line text,
    // where the default handling applies.
    if (IsPlainEnter(event) && !onButton && !multiLine) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}
