#pragma once

#include "lists/report_screen_ui.h"

namespace velstra {

// Card consumption journal: every item line of the card sales of a period.
class CardJournalScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit CardJournalScreen(ScreenContext& ctx, QWidget* parent = nullptr);
    void Button1Click() override;

protected:
    void FormShow() override;
    ExportSettings exportSettings() const override;

private:
    QComboBox* xfxm;
    QComboBox* czy;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
};

// Cash consumption journal: every item line of the cash sales of a period.
class CashJournalScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit CashJournalScreen(ScreenContext& ctx, QWidget* parent = nullptr);
    void Button1Click() override;

protected:
    void FormShow() override;
    ExportSettings exportSettings() const override;
    QStringList footerLines() const override;

private:
    QComboBox* xflb;
    QComboBox* czy;
    QLineEdit* jlxj;
    QLineEdit* jexj;
    QLineEdit* zhxj;
    QLineEdit* yhxj;
};

}  // namespace velstra
