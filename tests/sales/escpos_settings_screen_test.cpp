// The settings screen's printer lists offer the ESC/POS printers confg.ini
// names after the system's printers, and store a chosen one by its address.

#include "core/settings.h"
#include "core/settings_table.h"
#include "app/settings_screen.h"
#include "devices/print_backend_ui.h"
#include "support/screen_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>

using namespace velstra;
using namespace velstra::test;

namespace {

// The USB address is listed first in EscPosPrinters, so the lists are expected to show it before
// the network one, after all system printers.
const QString kNetwork = QStringLiteral("escpos://10.0.0.9:9100");
const QString kUsb = QStringLiteral("escpos:///dev/usb/lp0");

class EscPosSettingsScreenTest : public ScreenTest<SettingsScreen> {
protected:
    void beforeOpen() override {
        // Addresses are separated by ";". "dyj" holds the network address, so ComboBox3 opens
        // showing it, and "bqdyj" of -1 leaves ComboBox4 with no current item.
        app().config.write("sys", "EscPosPrinters", kUsb + ";" + kNetwork);
        app().config.write("sys", "dyj", kNetwork);
        app().config.write("sys", "bqdyj", "-1");
        session().dyj = kNetwork;
        session().bqdyj = QStringLiteral("-1");
        loadSettings(dm(), session());
    }

    // Collects every entry's text in list order, so the comparisons check the order as well as the
    // contents.
    QStringList items(const char* name) {
        QStringList texts;
        auto* list = find<QComboBox>(name);
        for (int i = 0; i < list->count(); ++i) {
            texts << list->itemText(i);
        }
        return texts;
    }
};
VELSTRA_DB_TEST_SUITE(EscPosSettingsScreenTest);

}  // namespace

TEST_P(EscPosSettingsScreenTest, PrinterListsOfferTheEscPosPrintersAndStoreTheirAddress) {
    const QStringList system = systemPrinters().names;
    for (const char* name : {"ComboBox3", "ComboBox4"}) {
        EXPECT_EQ(items(name), (system + QStringList{kUsb, kNetwork})) << name;
    }
    EXPECT_EQ(find<QComboBox>("ComboBox3")->currentText(), kNetwork);
    EXPECT_EQ(find<QComboBox>("ComboBox4")->currentIndex(), -1);

    // Screenshots are taken only when the variable names a folder. The popup is opened to grab its
    // window and then closed again.
    if (qEnvironmentVariableIsSet("VELSTRA_SCREENSHOTS")) {
        const QString folder = qEnvironmentVariable("VELSTRA_SCREENSHOTS");
        screen->grab().save(folder + "/escpos-settings.png");
        auto* list = find<QComboBox>("ComboBox3");
        list->showPopup();
        list->view()->window()->grab().save(folder + "/escpos-settings-printers.png");
        list->hidePopup();
    }

    // The label printer becomes the USB one; the receipt printer keeps its address.
    find<QComboBox>("ComboBox4")->setCurrentIndex(int(system.size()));
    // Index system.size() is the first entry after the system printers, which is kUsb. The save
    // stores that address for the label printer and leaves the receipt printer's stored address
    // unchanged.
    find<QPushButton>("Button8")->click();
    EXPECT_EQ(app().config.read("sys", "dyj"), kNetwork);
    EXPECT_EQ(app().config.read("sys", "bqdyj"), kUsb);
    EXPECT_EQ(session().bqdyj, kUsb);

    // A system printer chosen again is stored by its position, as always.
    if (!system.isEmpty()) {
        // The screen is reopened before choosing index 0, the first system printer, which is
        // stored by its position "0" rather than a name. This step runs only when the system has
        // at least one printer.
        screen->open();
        find<QComboBox>("ComboBox3")->setCurrentIndex(0);
        find<QPushButton>("Button8")->click();
        EXPECT_EQ(app().config.read("sys", "dyj"), "0");
    }
}
