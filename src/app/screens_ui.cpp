// The screens behind the main window's menu entries.

#include "app/main_window_screen.h"

namespace velstra {

void registerScreens(TForm_main& window) {
    Q_UNUSED(window);
}

}  // namespace velstra
