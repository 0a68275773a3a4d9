#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace TestSupport {

// What a message box showed, kept once it has been answered.
struct BoxRecord
{
    bool seen = false;
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString defaultButtonText;
    QString styleSheet;
    QPointer<QTimer> watcher;

    // Stops waiting (when no box is expected).
    void stop()
    {
        if (watcher)
            watcher->deleteLater();
    }
};

// Waits for the next application-modal message box, records what it shows
// and hands it to answer.
inline QSharedPointer<BoxRecord> answerNextBox(std::function<void(QMessageBox *)> answer)
{
    auto record = QSharedPointer<BoxRecord>::create();
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    record->watcher = timer;
    // The record is held weakly so that the timer does not keep it alive.
    QWeakPointer<BoxRecord> weak = record;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, weak, answer = std::move(answer)] {
        const QSharedPointer<BoxRecord> record = weak.toStrongRef();
        if (!record) {
            timer->deleteLater();
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        record->seen = true;
        record->title = box->windowTitle();
        record->text = box->text();
        record->informativeText = box->informativeText();
        record->icon = box->icon();
        record->buttons = box->standardButtons();
        record->defaultButtonText = box->defaultButton() ? box->defaultButton()->text() : QString();
        record->styleSheet = box->styleSheet();
        answer(box);
    });
    timer->start();
    return record;
}

// Answers the next message box with its standard button press (rejects the
// box when it has no such button).
inline QSharedPointer<BoxRecord> answerNextBoxWith(QMessageBox::StandardButton press)
{
    return answerNextBox([press](QMessageBox *box) {
        if (QAbstractButton *button = box->button(press))
            button->click();
        else
            box->reject();
    });
}

// Answers the next message box with the button whose text is buttonText (an
// empty text presses Escape).
inline QSharedPointer<BoxRecord> answerNextMessageBox(const QString &buttonText)
{
    return answerNextBox([buttonText](QMessageBox *box) {
        if (buttonText.isEmpty()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
            return;
        }
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == buttonText) {
                button->click();
                return;
            }
        }
    });
}

} // namespace TestSupport
