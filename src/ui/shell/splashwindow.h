#pragma once

#include <QWidget>

// The borderless picture shown while the program starts: product, version label and a link.
class SplashWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashWindow)

public:
    static constexpr int Width = 562;
    static constexpr int Height = 293;

    explicit SplashWindow(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
