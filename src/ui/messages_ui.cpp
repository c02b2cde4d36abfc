/*
 * Qt message-box and file-dialog implementations of the Messages and FileDialogs interfaces. Each
 * box is built on the stack with the program's MessageIcon mapped to Qt's icon, and blocks in
 * exec() until the operator answers.
 */
#include "ui/messages_ui.h"

#include <QFileDialog>

namespace velstra {

namespace {
// Error maps to Qt's Critical icon. None, and any value the switch does not name, falls through to
// NoIcon after the switch.
QMessageBox::Icon boxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

void BoxMessages::show(QWidget* parent, const QString& text, const QString& caption,
                       MessageIcon icon) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool BoxMessages::ask(QWidget* parent, const QString& text, const QString& caption,
                      MessageIcon icon) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Yes | QMessageBox::No, parent);
    // Any result other than Yes reads as false.
    return box.exec() == QMessageBox::Yes;
}

QString PlatformFileDialogs::getSaveFileName(QWidget* parent, const QString& caption,
                                             const QString& dir, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

}  // namespace velstra
