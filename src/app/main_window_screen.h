#pragma once

#include "ui/screen_context_ui.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QStatusBar;
class QTimer;
class QDialog;

namespace velstra {

// Main window: the menu of every screen, gated by the operator's permissions,
// and the status bar of who works where.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    using ScreenFactory = std::function<QDialog*(ScreenContext&, QWidget* parent)>;

    explicit MainWindow(ScreenContext& ctx, QWidget* parent = nullptr);

    // A menu entry's screen: created on first use, kept for the whole run.
    void registerScreen(const QString& entry, ScreenFactory factory);
    // The screen of an entry, created when needed; nullptr when the entry has none.
    QDialog* screen(const QString& entry);
    // Opens an entry's screen modally (the menu's action).
    void openScreen(const QString& entry);
    // The entries that have a screen, in the order of the menus.
    QStringList registeredEntries() const;
    // The menu entries in the order of the menus, separators left out.
    QList<QAction*> menuEntries() const;

    // Right after a successful login: caption, gating, maximised.
    void FormShow();
    // Menu gating from the operator's permission rows.
    void applyPermissions();
    void Timer1Timer();

    QAction* entry(const QString& name) const { return m_entries.value(name); }
    QString panelText(int panel) const;  // 1-based

    // What leaving does after the logged-in flag is cleared (the program quits).
    void setLeaveHandler(std::function<void()> handler) { m_onLeave = std::move(handler); }
    void N5Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildStatusBar();
    QAction* addEntry(class QMenu* menu, const char* name, const QString& caption);
    void N8Click();
    void N9Click();
    void leave();

    ScreenContext& m_ctx;
    QHash<QString, QAction*> m_entries;
    QHash<QString, ScreenFactory> m_factories;
    QHash<QString, QDialog*> m_screens;
    QList<QLabel*> m_panels;
    QTimer* Timer1;
    std::function<void()> m_onLeave;
    bool m_left = false;
};

// Registers the screens of every menu entry that has one.
void registerScreens(MainWindow& window);

}  // namespace velstra
