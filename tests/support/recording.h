#pragma once
// Recording stand-ins for the message boxes and file dialogs.

#include "ui/messages_ui.h"

#include <QList>
#include <QStringList>

namespace velstra::test {

struct RecordedMessage {
    QString text;
    QString caption;
    MessageIcon icon;
};

class RecordingMessages : public Messages {
public:
    void show(QWidget*, const QString& text, const QString& caption, MessageIcon icon) override {
        shown.append({text, caption, icon});
    }
    bool ask(QWidget*, const QString& text, const QString& caption, MessageIcon icon) override {
        shown.append({text, caption, icon});
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    QStringList texts() const {
        QStringList t;
        for (const auto& m : shown) {
            t << m.text;
        }
        return t;
    }
    QString last() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); }

    QList<RecordedMessage> shown;
    QList<bool> answers;  // replies to ask(), Yes when empty
};

class RecordingFileDialogs : public FileDialogs {
public:
    QString getSaveFileName(QWidget*, const QString& caption, const QString&,
                            const QString&) override {
        captions << caption;
        // Every call returns the same name until the test sets another.
        return nextSaveName;
    }
    QString nextSaveName;
    QStringList captions;
};

}  // namespace velstra::test
