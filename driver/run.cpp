#include "driver/run.h"

#include "driver/command.h"
#include "driver/menu.h"
#include "platform/console.h"

int finishRun(int status) {
  if (platform::consoleIsOwnWindow()) {
    platform::print("\nPress Enter to close this window.");
    platform::waitForEnter();
  }
  return status;
}

int run(const std::vector<std::string>& arguments, platform::FileSystem& files) {
  // Started from Explorer with nothing, or with a file dropped on it, a
  // player gets the menu; a command line runs as it always has.
  if (platform::consoleIsOwnWindow() && arguments.size() <= 1 && !asksForHelp(arguments)) {
    return menu::runMenu(files, arguments);
  }
  return runCommand(files, arguments);
}
