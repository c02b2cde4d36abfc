#pragma once
// What every screen is given: the run's shared state, the message and file
// dialog seams, and the one wrapper that reports database errors.

#include "core/app_context.h"
#include "ui/messages_ui.h"

#include <functional>

class QWidget;

namespace velstra {

struct ScreenContext {
    AppContext& app;
    Messages& messages;
    FileDialogs& files;

    // A plain box: OK button, no icon, the application title as caption.
    void say(QWidget* parent, const QString& text) const;
    void say(QWidget* parent, const QString& text, const QString& caption, MessageIcon icon) const;
    // A question with Yes and No, the question icon and the application title
    // as caption; true for Yes.
    bool ask(QWidget* parent, const QString& text) const;

    // Runs one screen action. A failing statement aborts it; the engine's text is
    // shown in an error box and false comes back.
    bool runAction(QWidget* parent, const std::function<void()>& action) const;
};

}  // namespace velstra
