/*
 * Builds the side bar as a vertical stack of caption buttons, each followed by a body of tool
 * buttons. Each group opens and closes in a way set by the presentation. Presentation and icon
 * size each live in a field mirrored by checkable actions. Every change goes through
 * setPresentation, setLargeIcons or setGroupOpen, which keep those fields, the actions, the
 * caption markers and the item styles in step. addGroup may be called at any time, because it lays
 * out the new group for the current presentation.
 */
#include "navigationbar.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int LargeIconSize = 32;
constexpr int SmallIconSize = 16;

} // namespace

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(5, 5, 5, 5);
    m_layout->setSpacing(4);
    // The trailing stretch keeps the groups packed at the top; addGroup inserts in front of it, so
    // it stays last.
    m_layout->addStretch();

    // A QActionGroup is exclusive by default, so only one presentation action is checked at a
    // time.
    auto *presentations = new QActionGroup(this);
    const auto addPresentation = [&](const QString &text, Presentation presentation) {
        QAction *action = presentations->addAction(text);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, presentation] { setPresentation(presentation); });
        return action;
    };
    m_categoriesAction = addPresentation(u"分类视图"_s, Presentation::Categories);
    m_outlookAction = addPresentation(u"OutLook"_s, Presentation::Outlook);
    m_taskListAction = addPresentation(u"任务列表"_s, Presentation::TaskList);
    m_categoriesAction->setChecked(true);

    auto *iconSizes = new QActionGroup(this);
    m_largeIconsAction = iconSizes->addAction(u"大图标"_s);
    m_smallIconsAction = iconSizes->addAction(u"小图标"_s);
    m_largeIconsAction->setCheckable(true);
    m_smallIconsAction->setCheckable(true);
    // Small icons are checked because m_largeIcons starts false.
    m_smallIconsAction->setChecked(true);
    connect(m_largeIconsAction, &QAction::triggered, this, [this] { setLargeIcons(true); });
    connect(m_smallIconsAction, &QAction::triggered, this, [this] { setLargeIcons(false); });
    // Sets the property at once, so the style sheet matches the initial Categories presentation
    // before any switch.
    setProperty("presentation", u"categories"_s);
}

void NavigationBar::addGroup(const QString &caption, const QList<QAction *> &actions, bool boldCaption)
{
    Group group;
    group.title = caption;
    group.caption = new QPushButton(caption, this);
    group.caption->setObjectName(u"navigationGroupCaption"_s);
    group.caption->setCheckable(true);
    group.caption->setChecked(true);
    group.caption->setFlat(true);
    group.caption->setCursor(Qt::PointingHandCursor);
    group.caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = group.caption->font();
    font.setBold(boldCaption);
    group.caption->setFont(font);

    group.body = new QWidget(this);
    group.body->setObjectName(u"navigationGroupBody"_s);
    group.body->setAttribute(Qt::WA_StyledBackground);
    auto *bodyLayout = new QVBoxLayout(group.body);
    bodyLayout->setContentsMargins(4, 2, 4, 2);
    bodyLayout->setSpacing(0);
    for (QAction *action : actions) {
        auto *item = new QToolButton(group.body);
        item->setObjectName(u"navigationItem"_s);
        item->setDefaultAction(action);
        item->setAutoRaise(true);
        item->setCursor(Qt::PointingHandCursor);
        bodyLayout->addWidget(item);
        group.items << item;
    }

    // The index is taken before the append, so it equals the group's position in m_groups, which
    // the caption's click handler relies on.
    const int index = int(m_groups.size());
    connect(group.caption, &QPushButton::clicked, this, [this, index] { onCaptionClicked(index); });
    // Inserting at count() - 1 puts the caption, then the body, in front of the trailing stretch.
    m_layout->insertWidget(m_layout->count() - 1, group.caption);
    m_layout->insertWidget(m_layout->count() - 1, group.body);
    // After both inserts, count() - 1 is the trailing stretch, and it gets factor 1.
    m_layout->setStretch(m_layout->count() - 1, 1);
    m_groups << group;
    // In Outlook only group 0 starts open: a third group added there gets index 2 and starts
    // closed, while in the other presentations it starts open.
    setGroupOpen(index, m_presentation != Presentation::Outlook || index == 0);
    updateItems();
}

bool NavigationBar::isGroupOpen(int group) const
{
    // isVisibleTo(this) checks the body's own state, so the answer holds even while the bar itself
    // is hidden. An out-of-range index counts as closed.
    return group >= 0 && group < m_groups.size() && m_groups[group].body->isVisibleTo(this);
}

void NavigationBar::setGroupOpen(int group, bool open)
{
    if (group < 0 || group >= m_groups.size())
        return;
    m_groups[group].body->setVisible(open);
    m_groups[group].caption->setChecked(open);
    // Task lists show no marker, an open group shows ▾ and a closed one ▸; the title is kept apart
    // so the marker can be swapped.
    const QString marker = m_presentation == Presentation::TaskList ? QString()
                           : open                                ? u"▾  "_s
                                                                 : u"▸  "_s;
    m_groups[group].caption->setText(marker + m_groups[group].title);
}

void NavigationBar::onCaptionClicked(int group)
{
    switch (m_presentation) {
    case Presentation::Categories:
        setGroupOpen(group, !isGroupOpen(group));
        break;
    case Presentation::Outlook:
        for (int i = 0; i < m_groups.size(); ++i)
            setGroupOpen(i, i == group);
        break;
    case Presentation::TaskList:
        // The click has already toggled the checkable caption off, so this checks it again and
        // keeps the group open.
        setGroupOpen(group, true);
        break;
    }
}

void NavigationBar::setPresentation(Presentation presentation)
{
    m_presentation = presentation;
    m_categoriesAction->setChecked(presentation == Presentation::Categories);
    m_outlookAction->setChecked(presentation == Presentation::Outlook);
    m_taskListAction->setChecked(presentation == Presentation::TaskList);
    setProperty("presentation", presentation == Presentation::TaskList ? u"taskList"_s
                                : presentation == Presentation::Outlook ? u"outlook"_s
                                                                        : u"categories"_s);
    // The first open group is found before anything changes, so switching to Outlook keeps it:
    // with groups 1 and 2 open, only 1 stays open.
    int firstOpen = -1;
    for (int i = 0; i < m_groups.size(); ++i) {
        if (firstOpen < 0 && isGroupOpen(i))
            firstOpen = i;
    }
    for (int i = 0; i < m_groups.size(); ++i) {
        // qMax falls back to group 0 when no group was open; the other presentations open every
        // group, which also redraws each marker.
        const bool open = presentation == Presentation::Outlook ? i == qMax(firstOpen, 0) : true;
        setGroupOpen(i, open);
    }
    // The style sheet depends on the presentation property.
    style()->unpolish(this);
    style()->polish(this);
    // The items are polished again as well, because rules keyed on the bar's property also style
    // its items.
    for (const Group &group : std::as_const(m_groups)) {
        for (QToolButton *item : group.items) {
            item->style()->unpolish(item);
            item->style()->polish(item);
        }
    }
    updateItems();
}

void NavigationBar::setLargeIcons(bool large)
{
    m_largeIcons = large;
    m_largeIconsAction->setChecked(large);
    m_smallIconsAction->setChecked(!large);
    updateItems();
}

void NavigationBar::updateItems()
{
    for (int i = 0; i < m_groups.size(); ++i) {
        // Only the first group can show large icons, and never in the task list; every other group
        // stays at 16 pixels beside the text.
        const bool large = i == 0 && m_largeIcons && m_presentation != Presentation::TaskList;
        for (QToolButton *item : std::as_const(m_groups[i].items)) {
            item->setToolButtonStyle(large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
            const int size = large ? LargeIconSize : SmallIconSize;
            item->setIconSize(QSize(size, size));
            // Large icons, with their text underneath, are centred; small ones line up on the
            // left.
            m_groups[i].body->layout()->setAlignment(item, large ? Qt::AlignHCenter : Qt::AlignLeft);
        }
    }
}

QList<QAction *> NavigationBar::menuActions() const
{
    return {m_categoriesAction, m_outlookAction, m_taskListAction, m_largeIconsAction, m_smallIconsAction};
}

void NavigationBar::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu lives on the stack, and exec() blocks until it closes; it holds the bar's own
    // actions, so a choice updates the bar through their triggered handlers.
    QMenu menu(this);
    // A pop-up is a window of its own and would not take the bar's font size.
    menu.setFont(font());
    menu.addAction(m_categoriesAction);
    menu.addAction(m_outlookAction);
    menu.addAction(m_taskListAction);
    menu.addSeparator();
    menu.addAction(m_largeIconsAction);
    menu.addAction(m_smallIconsAction);
    menu.exec(event->globalPos());
}
