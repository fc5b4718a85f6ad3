#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QActionGroup;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The side bar of the main window: groups of commands with a caption each. Its context menu
// switches between three presentations and between large and small icons for the first group.
class NavigationBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationBar)

public:
    enum class Presentation {
        Categories, // "分类视图": every group opens and closes by itself
        Outlook,    // "OutLook": one group open at a time
        TaskList,   // "任务列表": all groups open, the commands read like links
    };

    explicit NavigationBar(QWidget *parent = nullptr);

    void addGroup(const QString &caption, const QList<QAction *> &actions, bool boldCaption);

    Presentation presentation() const { return m_presentation; }
    void setPresentation(Presentation presentation);
    bool largeIcons() const { return m_largeIcons; }
    void setLargeIcons(bool large);

    int groupCount() const { return int(m_groups.size()); }
    bool isGroupOpen(int group) const;
    void setGroupOpen(int group, bool open);
    // The context menu's commands, in their order.
    QList<QAction *> menuActions() const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Group
    {
        QString title;
        QPushButton *caption = nullptr;
        QWidget *body = nullptr;
        QList<QToolButton *> items;
    };

    void onCaptionClicked(int group);
    void updateItems();

    QVBoxLayout *m_layout = nullptr;
    QList<Group> m_groups;
    Presentation m_presentation = Presentation::Categories;
    bool m_largeIcons = false;
    QAction *m_categoriesAction = nullptr;
    QAction *m_outlookAction = nullptr;
    QAction *m_taskListAction = nullptr;
    QAction *m_largeIconsAction = nullptr;
    QAction *m_smallIconsAction = nullptr;
};
