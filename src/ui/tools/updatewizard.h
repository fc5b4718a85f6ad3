#pragma once

#include "tools/updatelist.h"

#include <QDialog>

struct AppContext;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class UpdateClient;

// "在线升级": asks the update service for the file list, downloads the newer files into "Update/"
// and hands over to the updater, which replaces them once the program has ended. The window stays
// responsive throughout; closing it cancels what is in progress.
class UpdateWizard final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateWizard)

public:
#ifdef Q_OS_WIN
    static inline const QString UpdaterFileName = QStringLiteral("Update.exe");
#else
    static inline const QString UpdaterFileName = QStringLiteral("LumoUpdate");
#endif
    static inline const QString UpdaterMissingMessage =
            QStringLiteral("请确认安装目录中存在") + UpdaterFileName + QStringLiteral("程序，然后手动运行！");

    static inline const QString NoAddressMessage = QStringLiteral("请在“服务地址”中填写在线升级服务的地址。");
    static inline const QString TestPassedMessage = QStringLiteral("服务地址可以连通，服务列出了 %1 个升级文件。");

    UpdateWizard(AppContext &app, QWidget *parent = nullptr);
    ~UpdateWizard() override;

    int page() const;
    QPushButton *nextButton() const { return m_next; }
    QTableWidget *fileGrid() const { return m_grid; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLine() const { return m_status; }
    // The service address (kept in the settings once it answers) and its 测试 button.
    QLineEdit *addressField() const { return m_address; }
    QPushButton *testButton() const { return m_test; }
    const QList<UpdateFile> &files() const { return m_files; }

    // Where the installed files are and where the downloads go ("Update/" beside them).
    QString installFolder() const;
    QString downloadFolder() const { return installFolder() + QStringLiteral("Update/"); }
    QString updaterPath() const;

    // Starts the updater; tests replace it. True when it started.
    std::function<bool(const QString &program, const QStringList &arguments)> startUpdater;

public Q_SLOTS:
    void next();

protected:
    void done(int result) override;

private:
    void fetchList();
    // Asks the address in the field for its list: to show it (next) or only to say it answers (测试).
    void askService(bool testOnly);
    void showList(const QList<UpdateFile> &files);
    void startDownloads();
    void handOver();

    AppContext &m_app;
    UpdateClient *m_client = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_fetching = nullptr;
    QLineEdit *m_address = nullptr;
    QPushButton *m_test = nullptr;
    bool m_testing = false;
    QTableWidget *m_grid = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_next = nullptr;
    QList<UpdateFile> m_files;
};
