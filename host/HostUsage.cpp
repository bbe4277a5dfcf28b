/*
 * Writes the help text to a stream the caller chooses and recognises the words that ask for it.
 * Both functions need nothing beyond the C library and keep no state, so they can be called in any
 * order and before any setup.
 */
#include "HostUsage.h"

#include <cstring>

// The stream stays the caller's: it is neither flushed nor closed here, and a failed write is not
// reported.
void printHostUsage(FILE* out)
{
    // The adjacent literals join into one string, so each printed line needs its own \n; without
    // it the next line runs on. fputs writes the text as it stands, so a percent sign would need
    // no doubling. Descriptions start after 30 columns: the import entry takes 29 and just fits
    // with one space, while the longer glance entry puts its description on the next line. An
    // escaped quote takes two characters in the source but one on the screen, which matters when
    // lining up text.
    std::fputs("usage: orvex [--version] [--help] COMMAND [ARGUMENTS]\n"
               "\n"
               "The command-line host of the Orvex automation engine.\n"
               "\n"
               "  --version                   print the framework version\n"
               "  --help                      print this help\n"
               "  list                        list the actions and folders of the store\n"
               "  show UID|SHORTUID           show an action and the tasks of its workflows\n"
               "  import FILE.action|.actions add the actions of a file to the store\n"
               "  export UID|SHORTUID FILE    write an action to a file for sharing\n"
               "  run UID|SHORTUID [--workflow UID|NAME] [--arg KEY=VALUE]... [--input TEXT|@FILE]\n"
               "      [--background] [--yes]  run an action and print its result; --yes answers the launch\n"
               "                              question and the loop guard's with Yes\n"
               "  open URL|FILE [--yes]       route an \"orvex\" link, or open an .action/.actions or backup\n"
               "                              file; --yes answers every question with Yes\n"
               "  glance UID|SHORTUID [FILE.png] [--size 1|2|4|8]\n"
               "                              render an action's tile with its glance to a PNG, or\n"
               "                              show the glance preview in a window\n"
               "  inbox [import|clear]        list the share inbox; import it (actions into the store, other\n"
               "                              items into local file storage) and clear what was imported;\n"
               "                              or clear it all\n"
               "  launcher                    show the launcher grid in a window: a tap runs an action or\n"
               "                              opens a folder; the star opens the favorites menu and\n"
               "                              \"Favorites\" the favorites screen; the switcher shows the\n"
               "                              reminders instead\n"
               "  reminders [--list IDENTIFIER]\n"
               "                              show the reminders' lists and a list's reminders in a window,\n"
               "                              opening the list given; an action of a reminder is chosen\n"
               "                              among the store's actions and edited in the action editor\n"
               "                              (its name, icon and tasks); the switcher shows the launcher\n"
               "  snapshot FILE.png [--device NAME] [--dark]\n"
               "                              render a sample screen (task descriptions) to a PNG\n"
               "  --headless                  show screens on the terminal even where a display is\n"
               "\n"
               "A data root without a store starts with the sample actions.\n"
               "\n"
               "Environment:\n"
               "  ORVEX_HOME       data root (default: $XDG_DATA_HOME/orvex or ~/.local/share/orvex)\n"
               "  ORVEX_RESOURCES  folder of the framework's bundle data\n"
               "  ORVEX_DEVICE     device profile of the screens (phone-320, phone-375, phone-414,\n"
               "                   tablet-768, tablet-1024, …)\n",
        out);
}

// The argument must not be null, since strcmp reads it at once. A caller has to check that a
// command was given before asking.
bool isHostHelpCommand(const char* command)
{
    // Whole words are compared, case included: "-h" matches, but "-H", "--help=run" and "helpme"
    // do not.
    return std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0 || std::strcmp(command, "help") == 0;
}
