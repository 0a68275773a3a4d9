#pragma once

#include <QScrollArea>
#include <QSize>

// The scroll area around the parameter panel. It asks for the whole panel
// but needs no more than its largest form: on a small screen the panel
// scrolls rather than pushing the console or the window off the screen.
class PanelScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit PanelScrollArea(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize largestForm() const;
    void checkWholeSize();

    QSize lastHint;
};
