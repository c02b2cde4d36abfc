/*
 * Dialog in which the operator ticks groups of tables to empty and confirms. The constructor lays
 * out backup advice, ten check boxes in two columns, a progress bar and two buttons; FormShow
 * clears the ticks and the bar each time the dialog is shown. Button1Click empties the ticked
 * groups in the DataGroup order through emptyDataGroup, one transaction each, inside runAction and
 * under a WorkProgress window whose callback can stop the run between groups. It then reports the
 * outcome, listing which groups were emptied and which untouched when stopped.
 */
#include "admin/data_init_screen.h"

#include "admin/data_init.h"
#include "ui/widgets_ui.h"
#include "ui/work_progress_ui.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace velstra {

DataInitScreen::DataInitScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_csh"));
    setWindowTitle(QStringLiteral("数据库初始化"));

    // The order must match DataGroup, since a box's index is cast to the group it empties.
    const QStringList captions = {
        QStringLiteral("智能卡表"),   QStringLiteral("存款信息表"), QStringLiteral("消费信息表"),
        QStringLiteral("单位信息表"), QStringLiteral("操作员表"),   QStringLiteral("消费类别表"),
        QStringLiteral("操作记录表"), QStringLiteral("积分兑换表"), QStringLiteral("积分明细表"),
        QStringLiteral("生日提醒表"),
    };
    // Emptied tables cannot be brought back: the way to a backup is said first.
    auto* advice = new QLabel(
        QStringLiteral("清空的数据无法恢复，请先备份数据库。本机数据库可在终端运行：\n"
                       "velstra-admin backup --to 备份文件名\n"
                       "PostgreSQL 数据库请由管理员用 pg_dump 备份。\n"
                       "本机数据库每天第一次启动程序时自动备份到数据库旁的 backup 文件夹（保留最近14天）。"
                       "恢复：退出所有收银机上的程序，把要用的备份（如 backup/velstra-20261212.db）"
                       "复制为数据库文件（如 velstra.db），再启动程序。"),
        this);
    advice->setObjectName(QStringLiteral("backupAdvice"));
    advice->setWordWrap(true);
    advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* group = new QGroupBox(QStringLiteral("选择要清空的数据"), this);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(32);
    // Ten captions give (10 + 1) / 2 = 5 rows per column: boxes 0 to 4 fill the first column, 5 to
    // 9 the second; nine would give columns of 5 and 4.
    const int perColumn = (static_cast<int>(captions.size()) + 1) / 2;
    for (int i = 0; i < captions.size(); ++i) {
        auto* box = new QCheckBox(captions.at(i), group);
        // The names count from CheckBox1, one above the group's index.
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
        grid->addWidget(box, i % perColumn, i / perColumn);
        m_boxes.append(box);
    }

    jdt = new QProgressBar(this);
    jdt->setObjectName(QStringLiteral("jdt"));
    jdt->setAccessibleName(QStringLiteral("进度"));
    jdt->setRange(0, 100);

    Button1 = makeButton(QStringLiteral("确定"), "Button1", this);
    Button2 = makeButton(QStringLiteral("返回"), "Button2", this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(advice);
    layout->addWidget(group);
    layout->addWidget(jdt);
    layout->addLayout(buttonRow({Button1, Button2}));

    connect(Button1, &QPushButton::clicked, this, &DataInitScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &DataInitScreen::Button2Click);
    fixSizeAtLeast(this, 380);
}

void DataInitScreen::FormShow() {
    jdt->setValue(0);
    for (QCheckBox* box : m_boxes) {
        box->setChecked(false);
    }
}

void DataInitScreen::Button1Click() {
    jdt->setMaximum(100);
    // Read once before any group is emptied, so every recreated administrator gets the same
    // password.
    const QString password = m_ctx.app.initialOperatorPassword();
    QList<int> ticked;
    // Assumes m_boxes holds at least kDataGroupCount boxes, as the constructor builds.
    for (int i = 0; i < kDataGroupCount; ++i) {
        if (m_boxes.at(i)->isChecked()) {
            ticked << i;
        }
    }
    // "取消" is taken between groups: a group being emptied is finished first, so each
    // ticked group ends up emptied whole or not touched.
    auto progress = std::make_unique<WorkProgress>(this, QStringLiteral("正在初始化数据库…"),
                                                   ticked.size());
    const Progress stepDone = progress->callback();
    QStringList emptied;
    bool cancelled = false;
    // A failing group stops the rest; the groups already emptied stay empty.
    const bool done = runAction([&] {
        for (int i = 0; i < kDataGroupCount && !cancelled; ++i) {
            // Each group moves the bar by 10 whether ticked or not, so ten groups bring it from 0
            // to 100.
            jdt->setValue(jdt->value() + 10);
            if (m_boxes.at(i)->isChecked()) {
                emptyDataGroup(m_ctx.app.dm, static_cast<DataGroup>(i), password);
                emptied << m_boxes.at(i)->text();
                // Stopping counts only while ticked groups remain: with three ticked, a refusal
                // after the second stops the run, while a refusal after the third is ignored and
                // the run ends as a full success.
                cancelled = !stepDone(emptied.size()) && emptied.size() < ticked.size();
            }
        }
    });
    // The progress window is closed before any message is shown.
    progress.reset();
    // When runAction returns false nothing more is said here; groups emptied before the failure
    // stay empty.
    if (!done) {
        return;
    }
    if (cancelled) {
        QStringList untouched;
        // Untouched groups are found by caption, comparing each ticked box's text with those
        // already emptied.
        for (int i : ticked) {
            if (!emptied.contains(m_boxes.at(i)->text())) {
                untouched << m_boxes.at(i)->text();
            }
        }
        say(QStringLiteral("数据库初始化已取消。\n已清空：%1\n未清空：%2")
                .arg(emptied.join(QStringLiteral("、")), untouched.join(QStringLiteral("、"))));
        return;
    }
    say(QStringLiteral("数据库初始化完毕"));
    // Only a full run closes the dialog; after a stop it stays open with its ticks.
    accept();
}

void DataInitScreen::Button2Click() {
    reject();
}

}  // namespace velstra
