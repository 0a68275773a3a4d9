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
    // The most the area may ask for as its least size: on a screen too small
    // for a whole form (a high scale), the forms scroll too. An invalid
    // size: no limit.
    void setMinimumLimit(const QSize &limit);
    QSize minimumLimit() const { return limit; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QSize largestForm() const;
    void checkWholeSize();

    QSize lastHint;
    QSize limit;
};
