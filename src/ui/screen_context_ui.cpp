/*
 * Routes a screen's messages through the Messages seam, with kApplicationTitle as the caption for
 * the short forms. Screen actions are run so that a DbError ends up in an error box instead of
 * escaping the screen.
 */
#include "ui/screen_context_ui.h"

namespace velstra {

void ScreenContext::say(QWidget* parent, const QString& text) const {
    messages.show(parent, text, kApplicationTitle, MessageIcon::None);
}

void ScreenContext::say(QWidget* parent, const QString& text, const QString& caption,
                        MessageIcon icon) const {
    messages.show(parent, text, caption, icon);
}

bool ScreenContext::ask(QWidget* parent, const QString& text) const {
    return messages.ask(parent, text, kApplicationTitle, MessageIcon::Question);
}

bool ScreenContext::runAction(QWidget* parent, const std::function<void()>& action) const {
    try {
        action();
        return true;
    } catch (const DbError& e) {
        messages.show(parent, e.text(), kApplicationTitle, MessageIcon::Error);
        return false;
    }
}

}  // namespace velstra
