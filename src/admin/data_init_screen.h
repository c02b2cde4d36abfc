#pragma once

#include "ui/screen_dialog_ui.h"

#include <QList>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace velstra {

// Data initialisation: empties the ticked groups of tables at once, without asking.
class DataInitScreen : public ScreenDialog {
    Q_OBJECT
public:
    DataInitScreen(ScreenContext& ctx, QWidget* parent = nullptr);

    void Button1Click();
    void Button2Click();

protected:
    void FormShow() override;

private:
    QList<QCheckBox*> m_boxes;  // CheckBox1..CheckBox10, in the order of the groups
    QProgressBar* jdt;
    QPushButton* Button1;
    QPushButton* Button2;
};

}  // namespace velstra
