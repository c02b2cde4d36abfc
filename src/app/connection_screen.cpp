/*
 * Builds the dialog that edits the DataBaseConfig connection values of confg.ini. FormShow fills
 * the fields from readConnectionFields and selects the engine, and engineChanged relabels the
 * database field whenever the engine changes. Button1Click checks the values in turn, stops with a
 * message at the first problem, and writes them with writeConnectionFields only when every check
 * passes, then closes the dialog as accepted; Button2Click closes it as rejected.
 */
#include "app/connection_screen.h"

#include "ui/widgets_ui.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velstra {

namespace {

// The engines the screen offers, by the value of the Driver key.
const std::pair<const char*, const char*> kEngines[] = {
    {"SQL Server", "sqlserver"}, {"PostgreSQL", "postgresql"}, {"SQLite", "sqlite"}};

}  // namespace

ConnectionScreen::ConnectionScreen(ScreenContext& ctx, QWidget* parent) : ScreenDialog(ctx, parent) {
    setObjectName(QStringLiteral("TForm_sjkpz"));
    setWindowTitle(QStringLiteral("数据库配置"));

    auto* group = new QGroupBox(this);
    auto* form = new QFormLayout(group);
    // Sets the field's object name, pairs it with a new label and adds the row; the label is
    // returned so that the database-name caption can be changed later.
    auto addField = [&](const QString& caption, QWidget* field, const char* name) {
        field->setObjectName(QString::fromLatin1(name));
        auto* label = new QLabel(caption, group);
        setCaption(label, field);
        form->addRow(label, field);
        return label;
    };
    sjklx = new QComboBox(group);
    for (const auto& [caption, driver] : kEngines) {
        // The caption is shown, and the driver text is kept as item data, which is what findData
        // matches and currentData returns when saving.
        sjklx->addItem(QString::fromLatin1(caption), QString::fromLatin1(driver));
    }
    fwqm = new QComboBox(group);
    fwqm->setEditable(true);
    sjkm = new QLineEdit(group);
    yhm = new QLineEdit(group);
    mm = new QLineEdit(group);
    // The password is a secret: masked on screen.
    mm->setEchoMode(QLineEdit::Password);
    dk = new QLineEdit(group);
    addField(QStringLiteral("数据库类型"), sjklx, "sjklx");
    addField(QStringLiteral("服务器名"), fwqm, "fwqm");
    sjkmLabel = addField(QStringLiteral("数据库名"), sjkm, "sjkm");
    addField(QStringLiteral("用户名"), yhm, "yhm");
    addField(QStringLiteral("密码"), mm, "mm");
    addField(QStringLiteral("端口"), dk, "dk");
    fwqm->lineEdit()->setAccessibleName(QStringLiteral("服务器名"));
    connect(sjklx, &QComboBox::currentIndexChanged, this, &ConnectionScreen::engineChanged);

    Button1 = makeButton(QStringLiteral("确定"), "Button1", this);
    Button2 = makeButton(QStringLiteral("取消"), "Button2", this);
    setMainButton(Button1);
    connect(Button1, &QPushButton::clicked, this, &ConnectionScreen::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &ConnectionScreen::Button2Click);

    // Which confg.ini this workstation uses: beside the program or the user's own.
    auto* file = new QLabel(QStringLiteral("配置文件：") +
                                QDir::toNativeSeparators(m_ctx.app.config.path()),
                            this);
    file->setObjectName(QStringLiteral("pzwj"));
    file->setWordWrap(true);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(file);
    layout->addLayout(buttonRow({Button1, Button2}));
    fixSizeAtLeast(this, 360);
}

void ConnectionScreen::engineChanged() {
    // The embedded engine's database is a file beside the program.
    const bool file = sjklx->currentData().toString() == QLatin1String("sqlite");
    sjkmLabel->setText(file ? QStringLiteral("数据库文件") : QStringLiteral("数据库名"));
    sjkm->setAccessibleName(sjkmLabel->text());
}

void ConnectionScreen::FormShow() {
    const ConnectionFields f = readConnectionFields(m_ctx.app.config);
    // An absent Driver is an existing installation's file: SQL Server. A value the
    // program does not know is shown and kept as the file holds it.
    Engine engine = Engine::SqlServer;
    int index = -1;
    if (engineFromDriverKey(f.driver, &engine)) {
        index = sjklx->findData(engineName(engine));
    } else {
        index = sjklx->findData(f.driver);
        // An unknown driver gets an item of its own, with the driver text as both caption and
        // data, so saving writes it back unchanged; on a later showing findData finds that item
        // and no second one is added.
        if (index < 0) {
            sjklx->addItem(f.driver, f.driver);
            index = sjklx->count() - 1;
        }
    }
    sjklx->setCurrentIndex(index);
    // Called directly because setCurrentIndex emits no change signal when the index stays the
    // same, which would leave the earlier caption in place.
    engineChanged();
    yhm->setText(f.user);
    mm->setText(f.password);
    fwqm->setEditText(f.server);
    sjkm->setText(f.database);
    dk->setText(f.port);
}

void ConnectionScreen::Button1Click() {
    // With both server and database empty the click does nothing and shows no message.
    if (fwqm->currentText().isEmpty() && sjkm->text().isEmpty()) {
        return;
    }
    ConnectionFields f;
    f.server = fwqm->currentText();
    f.database = sjkm->text();
    f.user = yhm->text();
    f.password = mm->text();
    f.port = dk->text();
    f.driver = sjklx->currentData().toString();
    // Gives the name of a field holding characters outside GBK, which confg.ini cannot store, or
    // empty text when every field fits.
    const QString unsavable = unsavableConnectionField(f);
    if (!unsavable.isEmpty()) {
        m_ctx.say(this,
                  QStringLiteral("“%1”中有配置文件无法保存的字符（GBK编码以外），请修改后再保存。"
                                 "配置未保存。")
                      .arg(unsavable),
                  QStringLiteral("提示"), MessageIcon::Warning);
        return;
    }
    // Only SQL Server builds an ODBC connection string from these values, so only that engine is
    // checked for text the string cannot carry; other engines skip this step.
    if (f.driver == engineName(Engine::SqlServer)) {
        ConnectionSettings settings;
        settings.dataSource = f.server;
        settings.databaseName = f.database;
        settings.userId = f.user;
        settings.password = f.password;
        settings.port = f.port;
        const QString unpassable = odbcUnpassableField(settings);
        if (!unpassable.isEmpty()) {
            m_ctx.say(this,
                      QStringLiteral("“%1”中的“};”无法传给SQL Server驱动程序（FreeTDS），请修改后再保存。"
                                     "配置未保存。")
                          .arg(unpassable),
                      QStringLiteral("提示"), MessageIcon::Warning);
            return;
        }
    }
    // Non-empty text from problem() is shown as an error and stops the save, so nothing is written
    // to that file.
    const QString unreadable = m_ctx.app.config.problem();
    if (!unreadable.isEmpty()) {
        m_ctx.say(this, unreadable + QStringLiteral("\n配置未保存。"), QStringLiteral("提示"),
                  MessageIcon::Error);
        return;
    }
    if (!writeConnectionFields(m_ctx.app.config, f)) {
        m_ctx.say(this, QStringLiteral("配置文件无法写入：") + m_ctx.app.config.path(),
                  QStringLiteral("提示"), MessageIcon::Error);
        return;
    }
    // Reached only after every check and the write succeeded; accept then closes the dialog.
    m_ctx.say(this, QStringLiteral("配置完成！"), QStringLiteral("提示"), MessageIcon::Warning);
    accept();
}

void ConnectionScreen::Button2Click() { reject(); }

}  // namespace velstra
