/*
 * Edits one note's subject, date, property and rich-text content, and hands the result to
 * NoteBook::save. Formatting flows toward the text through mergeFormat, which changes both the
 * selection and the format for new typing. followCursor flows the other way: it sets every toolbar
 * control from the format at the cursor while m_following is true, so the controls' own change
 * signals do not write back. LinkOpener watches the editor's viewport to open links and switch the
 * mouse cursor. The note is edited as a copy and is stored in m_note only after a save succeeds.
 */
#include "noteeditordialog.h"

#include "richtext.h"

#include "widgets/datebox.h"
#include "widgets/messageservice.h"
#include "widgets/windowhelpers.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Draws a 16×12 icon with a gray outline. An invalid colour, the "自动" entry, is drawn transparent
// with a diagonal line through it.
QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(colour.isValid() ? colour : QColor(Qt::transparent));
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    // The outline is 15 by 11 so its right and bottom edges land on the last pixel column and row.
    painter.drawRect(0, 0, 15, 11);
    if (!colour.isValid())
        painter.drawLine(0, 11, 15, 0);
    return QIcon(pixmap);
}

// Opens a link under the mouse with the desktop's program; the editor itself only edits.
class LinkOpener final : public QObject
{
public:
    // Parented to the editor, so it is deleted along with it.
    explicit LinkOpener(QTextEdit *editor) : QObject(editor), m_editor(editor) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QString anchor = m_editor->anchorAt(mouse->position().toPoint());
            // Nothing opens while text is selected, so dragging across a link to select it does
            // not launch it. Returning true consumes the release.
            if (mouse->button() == Qt::LeftButton && !anchor.isEmpty() && !m_editor->textCursor().hasSelection()) {
                OpenWithDesktop(m_editor, QUrl(anchor));
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            // Move events without a pressed button arrive only because the constructor turns on
            // mouse tracking.
            auto *mouse = static_cast<QMouseEvent *>(event);
            m_editor->viewport()->setCursor(m_editor->anchorAt(mouse->position().toPoint()).isEmpty()
                                                    ? Qt::IBeamCursor
                                                    : Qt::PointingHandCursor);
        }
        // Every other event passes on, so normal editing is untouched.
        return false;
    }

private:
    QTextEdit *m_editor;
};

} // namespace

// Holds 16 named colours followed by "自动", whose colour is invalid. followCursor relies on "自动"
// being last, and the combo is filled in the same order, so a combo index is also an index into
// this list.
const QList<NoteEditorDialog::ColourEntry> &NoteEditorDialog::backgroundColours()
{
    static const QList<ColourEntry> colours{
            {u"黑色"_s, QColor(0x00, 0x00, 0x00)},   {u"栗色"_s, QColor(0x80, 0x00, 0x00)},
            {u"绿色"_s, QColor(0x00, 0x80, 0x00)},   {u"橄榄色"_s, QColor(0x80, 0x80, 0x00)},
            {u"藏青色"_s, QColor(0x00, 0x00, 0x80)}, {u"紫色"_s, QColor(0x80, 0x00, 0x80)},
            {u"蓝绿色"_s, QColor(0x00, 0x80, 0x80)}, {u"灰色"_s, QColor(0x80, 0x80, 0x80)},
            {u"银色"_s, QColor(0xC0, 0xC0, 0xC0)},   {u"红色"_s, QColor(0xFF, 0x00, 0x00)},
            {u"酸橙色"_s, QColor(0x00, 0xFF, 0x00)}, {u"黄色"_s, QColor(0xFF, 0xFF, 0x00)},
            {u"蓝色"_s, QColor(0x00, 0x00, 0xFF)},   {u"紫红色"_s, QColor(0xFF, 0x00, 0xFF)},
            {u"水绿色"_s, QColor(0x00, 0xFF, 0xFF)}, {u"白色"_s, QColor(0xFF, 0xFF, 0xFF)},
            {u"自动"_s, QColor()},
    };
    return colours;
}

NoteEditorDialog::NoteEditorDialog(NoteBook &book, NoteRecord note, QWidget *parent)
    : QDialog(parent), m_book(book), m_note(std::move(note))
{
    setWindowTitle(u"资料管理"_s);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    m_subject = new QLineEdit(m_note.subject, this);
    // The subject and property limits come from NoteBook.
    m_subject->setMaxLength(NoteBook::SubjectLength);
    m_date = new DateBox(this);
    // An invalid stored date/time gives an invalid date here.
    m_date->setDate(m_note.noteDate.date());
    m_property = new QComboBox(this);
    m_property->setEditable(true);
    m_property->addItems(NoteBook::Properties);
    m_property->setCurrentText(m_note.property);
    m_property->lineEdit()->setMaxLength(NoteBook::PropertyLength);

    auto *fields = new QFormLayout;
    fields->addRow(u"主题"_s, m_subject);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(m_date);
    dateRow->addSpacing(20);
    dateRow->addWidget(new QLabel(u"性质"_s, this));
    dateRow->addWidget(m_property, 1);
    fields->addRow(u"日期"_s, dateRow);

    m_editor = new QTextEdit(this);
    m_editor->setAcceptRichText(true);
    // New text starts in the desktop's interface font.
    m_editor->document()->setDefaultFont(QApplication::font());
    RichText::setHtml(m_editor->document(), m_note.content);
    // Puts the cursor at the start, so the first followCursor reads the format found there.
    m_editor->moveCursor(QTextCursor::Start);
    m_editor->viewport()->installEventFilter(new LinkOpener(m_editor));
    m_editor->viewport()->setMouseTracking(true);
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *bar = new QToolBar(this);
    bar->setIconSize(QSize(16, 16));
    // buildToolBar creates m_fontName, m_fontSize and m_background, so it must run before fontBar
    // adds them.
    buildToolBar(bar);
    auto *fontBar = new QToolBar(this);
    fontBar->addWidget(m_fontName);
    fontBar->addWidget(m_fontSize);
    fontBar->addSeparator();
    fontBar->addWidget(new QLabel(u" 背景色 "_s, fontBar));
    fontBar->addWidget(m_background);

    m_status = new QLabel(this);
    m_status->setStyleSheet(u"color: blue;"_s);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(u"确定(&O)"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"取消(&C)"_s, QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &NoteEditorDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(bar);
    layout->addWidget(fontBar);
    layout->addWidget(m_editor, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    connect(m_editor, &QTextEdit::textChanged, this, &NoteEditorDialog::updateStatus);
    // Both a cursor move and a format change resync the toolbar controls.
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &NoteEditorDialog::followCursor);
    connect(m_editor, &QTextEdit::currentCharFormatChanged, this, &NoteEditorDialog::followCursor);
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(u"字体"_s, this, &NoteEditorDialog::chooseFont);
        menu.addSeparator();
        menu.addAction(u"剪切"_s, m_editor, &QTextEdit::cut);
        menu.addAction(u"复制"_s, m_editor, &QTextEdit::copy);
        menu.addAction(u"粘贴"_s, m_editor, &QTextEdit::paste);
        menu.exec(m_editor->viewport()->mapToGlobal(at));
    });
    // Fills the status and toolbar once for the loaded content, before any signal fires.
    updateStatus();
    followCursor();
    resize(760, 560);
}

// Looks an action up by its tooltip. Every tooltip given in buildToolBar is distinct, so at most
// one action matches; an unknown tip returns nullptr.
QAction *NoteEditorDialog::command(const QString &tip) const
{
    for (QAction *action : m_commands) {
        if (action->toolTip() == tip)
            return action;
    }
    return nullptr;
}

void NoteEditorDialog::buildToolBar(QToolBar *bar)
{
    // SP_CustomBase serves as the marker for "no icon". Every action is recorded in m_commands so
    // command() can find it.
    const auto add = [&](const QString &tip, QStyle::StandardPixmap icon, const QString &text, auto run,
                         bool checkable = false) {
        QAction *action = bar->addAction(icon == QStyle::SP_CustomBase ? QIcon() : style()->standardIcon(icon), text);
        action->setToolTip(tip);
        action->setCheckable(checkable);
        connect(action, &QAction::triggered, this, run);
        m_commands << action;
        return action;
    };
    add(u"剪切"_s, QStyle::SP_CustomBase, u"剪切"_s, [this] { m_editor->cut(); });
    add(u"复制"_s, QStyle::SP_CustomBase, u"复制"_s, [this] { m_editor->copy(); });
    add(u"粘贴"_s, QStyle::SP_CustomBase, u"粘贴"_s, [this] { m_editor->paste(); });
    add(u"撤消"_s, QStyle::SP_ArrowBack, u"撤消"_s, [this] { m_editor->undo(); });
    bar->addSeparator();

    m_fontName = new QFontComboBox(this);
    m_fontName->setToolTip(u"字体名称"_s);
    m_fontName->setMinimumWidth(200);
    // textActivated fires only on a user's choice, not on setCurrentFont, so followCursor cannot
    // trigger it.
    connect(m_fontName, &QFontComboBox::textActivated, this, [this](const QString &family) {
        QTextCharFormat format;
        format.setFontFamilies({family});
        mergeFormat(format);
    });
    m_fontSize = new QSpinBox(this);
    m_fontSize->setToolTip(u"字号"_s);
    m_fontSize->setRange(1, 200);
    // 9 matches the size followCursor falls back on.
    m_fontSize->setValue(9);
    // valueChanged also fires on setValue from followCursor, hence the early return.
    connect(m_fontSize, &QSpinBox::valueChanged, this, [this](int size) {
        if (m_following)
            return;
        QTextCharFormat format;
        format.setFontPointSize(size);
        mergeFormat(format);
    });

    QFont boldFont;
    boldFont.setBold(true);
    // A checkable action's triggered passes its new checked state as on.
    m_bold = add(u"粗体"_s, QStyle::SP_CustomBase, u"B"_s, [this](bool on) {
        QTextCharFormat format;
        format.setFontWeight(on ? QFont::Bold : QFont::Normal);
        mergeFormat(format);
    }, true);
    m_bold->setFont(boldFont);
    QFont italicFont;
    italicFont.setItalic(true);
    m_italic = add(u"斜体"_s, QStyle::SP_CustomBase, u"I"_s, [this](bool on) {
        QTextCharFormat format;
        format.setFontItalic(on);
        mergeFormat(format);
    }, true);
    m_italic->setFont(italicFont);
    QFont underlineFont;
    underlineFont.setUnderline(true);
    m_underline = add(u"下划线"_s, QStyle::SP_CustomBase, u"U"_s, [this](bool on) {
        QTextCharFormat format;
        format.setFontUnderline(on);
        mergeFormat(format);
    }, true);
    m_underline->setFont(underlineFont);
    add(u"字体"_s, QStyle::SP_CustomBase, u"字体"_s, [this] { chooseFont(); });
    m_background = new QComboBox(this);
    m_background->setToolTip(u"背景色"_s);
    for (const ColourEntry &entry : backgroundColours())
        m_background->addItem(swatch(entry.colour), entry.name, entry.colour);
    connect(m_background, &QComboBox::activated, this, [this](int index) {
        QTextCharFormat format;
        // activated comes only from a user's choice, and its index is valid for backgroundColours
        // because the combo was filled from it.
        const QColor colour = backgroundColours().at(index).colour;
        if (colour.isValid()) {
            format.setBackground(colour);
            mergeFormat(format);
        } else {
            // "自动": the text takes the window's own background again.
            QTextCursor cursor = m_editor->textCursor();
            // With a selection, the format is read through the cursor. Clearing needs
            // setCharFormat, because a merge cannot remove a property.
            QTextCharFormat current = cursor.hasSelection() ? cursor.charFormat() : m_editor->currentCharFormat();
            current.clearBackground();
            if (cursor.hasSelection())
                cursor.setCharFormat(current);
            m_editor->setCurrentCharFormat(current);
        }
        // Resyncs the combo with the format now in effect.
        followCursor();
    });
    bar->addSeparator();

    // The group makes the three alignment actions exclusive.
    auto *alignment = new QActionGroup(this);
    const auto align = [this](Qt::Alignment where) { return [this, where] { m_editor->setAlignment(where); }; };
    // AlignAbsolute keeps left meaning left in a right-to-left layout.
    m_alignLeft = add(u"左对齐"_s, QStyle::SP_CustomBase, u"左"_s, align(Qt::AlignLeft | Qt::AlignAbsolute), true);
    m_alignCenter = add(u"居中"_s, QStyle::SP_CustomBase, u"中"_s, align(Qt::AlignHCenter), true);
    m_alignRight = add(u"右对齐"_s, QStyle::SP_CustomBase, u"右"_s, align(Qt::AlignRight | Qt::AlignAbsolute), true);
    for (QAction *action : {m_alignLeft, m_alignCenter, m_alignRight})
        alignment->addAction(action);
    // Turning the list off takes the current block out of the list and resets its indent to 0, so
    // the paragraph does not stay indented.
    m_bullets = add(u"项目符号"_s, QStyle::SP_CustomBase, u"项目符号"_s, [this](bool on) {
        QTextCursor cursor = m_editor->textCursor();
        if (on) {
            cursor.createList(QTextListFormat::ListDisc);
        } else if (QTextList *list = cursor.currentList()) {
            list->remove(cursor.block());
            QTextBlockFormat plain = cursor.blockFormat();
            plain.setIndent(0);
            cursor.setBlockFormat(plain);
        }
    }, true);
    bar->addSeparator();
    add(u"插入图片"_s, QStyle::SP_CustomBase, u"插入图片"_s, [this] { insertPicture(); });
}

// Does nothing while controls are being synced. The format applies to any selection and also to
// the text typed next, and focus returns to the editor.
void NoteEditorDialog::mergeFormat(const QTextCharFormat &format)
{
    if (m_following)
        return;
    QTextCursor cursor = m_editor->textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    m_editor->mergeCurrentCharFormat(format);
    m_editor->setFocus();
}

void NoteEditorDialog::followCursor()
{
    m_following = true;
    const QTextCharFormat format = m_editor->currentCharFormat();
    const QFont font = format.font();
    m_fontName->setCurrentFont(font);
    // pointSize() is -1 when a font has only a pixel size; 9 is used then.
    m_fontSize->setValue(font.pointSize() > 0 ? font.pointSize() : 9);
    m_bold->setChecked(font.bold());
    m_italic->setChecked(font.italic());
    m_underline->setChecked(font.underline());
    // Without a background property the colour is invalid and no valid entry matches it, so the
    // last index, "自动", stays. For example, a background of 0xFF0000 matches index 9.
    const QColor background = format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color() : QColor();
    int index = backgroundColours().size() - 1;
    for (int i = 0; i < backgroundColours().size() - 1; ++i) {
        if (backgroundColours().at(i).colour == background)
            index = i;
    }
    m_background->setCurrentIndex(index);
    const Qt::Alignment where = m_editor->alignment();
    (where & Qt::AlignHCenter ? m_alignCenter : where & Qt::AlignRight ? m_alignRight : m_alignLeft)->setChecked(true);
    m_bullets->setChecked(m_editor->textCursor().currentList() != nullptr);
    m_following = false;
}

void NoteEditorDialog::updateStatus()
{
    m_status->setText(NoteBook::statusText(m_editor->toPlainText()));
}

void NoteEditorDialog::chooseFont()
{
    bool ok = false;
    // The font dialog opens at the font at the cursor.
    const QFont font = QFontDialog::getFont(&ok, m_editor->currentCharFormat().font(), this, u"字体"_s);
    if (!ok)
        return;
    QTextCharFormat format;
    format.setFont(font);
    mergeFormat(format);
    followCursor();
}

void NoteEditorDialog::insertPicture()
{
    QStringList patterns;
    // Builds the filter from Qt's readable formats; for example, png gives "*.png".
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << u"*."_s + QString::fromLatin1(format);
    const QString path = QFileDialog::getOpenFileName(this, u"插入图片"_s, {},
                                                      u"图片文件("_s + patterns.join(u' ') + u")"_s);
    if (path.isEmpty())
        return;
    // A file Qt cannot decode yields a null image.
    const QImage image(path);
    if (image.isNull()) {
        MessageService::information(this, u"无法读取图片文件!"_s);
        return;
    }
    RichText::insertImage(m_editor, image);
}

void NoteEditorDialog::accept()
{
    // Starting from the stored note keeps any fields that the form does not show.
    NoteRecord note = m_note;
    note.subject = m_subject->text();
    // The original time of day is kept, or midnight when the original date/time is invalid. An
    // empty date gives an invalid QDateTime.
    const QTime time = note.noteDate.isValid() ? note.noteDate.time() : QTime(0, 0);
    note.noteDate = m_date->date().isValid() ? QDateTime(m_date->date(), time) : QDateTime();
    note.property = m_property->currentText();
    note.content = m_editor->toHtml();
    try {
        // save returns a refusal message when it turns the note down. The dialog then stays open
        // with focus on the subject.
        if (const auto refusal = m_book.save(note)) {
            MessageService::information(this, *refusal);
            m_subject->setFocus();
            return;
        }
    } catch (const std::exception &failure) {
        MessageService::showError(this, failure);
        return;
    }
    // m_note changes only after a successful save, so a failed attempt leaves the copy as it was.
    m_note = note;
    QDialog::accept();
}
