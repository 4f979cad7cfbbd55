#pragma once
// A finger on a picture button: down and up inside it, as the device's touch screen sends them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "ui/pic_button.h"

namespace ks::test {

// Taps the picture button with control ID id in dialog; fails the test when there is none.
inline void Tap(QWidget* dialog, int id) {
    auto* b = dialog->findChild<PicButton*>(QString::number(id));
    ASSERT_NE(b, nullptr) << id;
    const QPointF at(b->width() / 2.0, b->height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(b, &up);
}

}  // namespace ks::test
