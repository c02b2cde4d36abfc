#pragma once
// Driving screens by objectName: find a control, type into it, press keys.

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace velstra::test {

template <typename T>
T* control(QObject* screen, const QString& name) {
    T* found = screen->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no control " << name.toStdString();
    return found;
}

// Types text key by key (Chinese included) into a widget that has the focus or not.
inline void typeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QTest::sendKeyEvent(QTest::KeyAction::Click, widget, Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    }
}

// Clicks a cell of a list the way the mouse does (the list must be shown).
inline void clickRow(QAbstractItemView* view, int row, int column = 1) {
    const QRect cell = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

// A four-digit code field: typed non-digits are dropped, a paste holding any is
// refused whole, and a fifth digit does not get in. Leaves the field empty.
inline void expectFourDigitCodeField(QLineEdit* edit) {
    edit->clear();
    typeText(edit, "1a2;");
    EXPECT_EQ(edit->text(), "12");
    edit->clear();
    edit->insert("12a4");  // what a paste does
    EXPECT_EQ(edit->text(), "");
    typeText(edit, "123456");
    EXPECT_EQ(edit->text(), "1234");
    edit->clear();
}

inline void pressKey(QWidget* widget, Qt::Key key) { QTest::keyClick(widget, key); }
inline void pressEnter(QWidget* widget) { QTest::keyClick(widget, Qt::Key_Return); }

}  // namespace velstra::test
