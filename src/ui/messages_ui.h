#pragma once
// Messages to the operator and the file dialogs, behind interfaces so that tests
// record them instead of blocking on a modal box.

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace velstra {

enum class MessageIcon { None, Information, Warning, Error, Question };

class Messages {
public:
    virtual ~Messages() = default;
    // A modal box with an OK button.
    virtual void show(QWidget* parent, const QString& text, const QString& caption,
                      MessageIcon icon) = 0;
    // A modal question with Yes and No; true for Yes.
    virtual bool ask(QWidget* parent, const QString& text, const QString& caption,
                     MessageIcon icon) = 0;
};

class BoxMessages : public Messages {
public:
    void show(QWidget* parent, const QString& text, const QString& caption,
              MessageIcon icon) override;
    bool ask(QWidget* parent, const QString& text, const QString& caption,
             MessageIcon icon) override;
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // Empty when the operator cancels.
    virtual QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                    const QString& filter) = 0;
};

class PlatformFileDialogs : public FileDialogs {
public:
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                            const QString& filter) override;
};

}  // namespace velstra
