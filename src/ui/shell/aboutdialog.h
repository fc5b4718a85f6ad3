#pragma once

#include <QDialog>
#include <QLabel>

class Settings;

// A link that turns bold and italic with a hand pointer while the mouse is over it.
class HoverLink final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoverLink)

public:
    HoverLink(const QString &text, const QString &url, QWidget *parent = nullptr);
    QString url() const { return m_url; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);

    QString m_url;
};

// The about box: product, version, maker and how to reach it.
class AboutDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AboutDialog)

public:
    static inline const QString WebAddress = QStringLiteral("https://www.lumosoft.cn");
    static inline const QString MailAddress = QStringLiteral("support@lumosoft.cn");

    explicit AboutDialog(const Settings &settings, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_version = nullptr;
};
