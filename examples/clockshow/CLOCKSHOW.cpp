// CLOCKSHOW: the date and time from the CMOS clock, shown with TESSERA's
// text effects and the speaker, with the greeting, the click and the
// number of runs kept in a settings file CLOCK.INI.
#include "TESSERA.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/signal.h"
#include "dos/stdio.h"
#include "dos/stdlib.h"
#include "dos/string.h"

using namespace dos;
using namespace tessera;

int main() {
    char greeting[100] = "Hello";
    char click[100] = "600";
    char runs[100] = "0";
    char line[40];

    signal(2, breaker); /* Ctrl-C and Ctrl-Break do no harm here */
    if (ini_read("CLOCK.INI", "Greeting=", 9, greeting) == 1) {
        ini_write("CLOCK.INI", "Greeting=", "Hello\n");
        ini_write("CLOCK.INI", "Click=", "600\n");
    }
    ini_read("CLOCK.INI", "Click=", 6, click);
    ini_read("CLOCK.INI", "Runs=", 5, runs);
    ini_read("CLOCK.INI", "Debug=", 6, debug_on);
    sprintf(line, "Runs=%ld\n", static_cast<long>(atol(runs) + 1));
    ini_mod("CLOCK.INI", "Runs=", 5, runs, line);
    debugging("CLOCK.LOG", "clockshow ", "runs", atol(runs));

    Event_clear();
    Event_Reset_cursor(1);
    cntr_fader(greeting, 1, 3, 60, 400, 60);
    write_string_color("CMOS clock", 14, 1, 4, 35);
    sprintf(line, "Date %s", H_today_date());
    Event_imessage(line, 33, 8, 0x0F);
    sprintf(line, "Time %s", H_Rtime());
    Event_imessage(line, 33, 9, 0x0F);
    Event_ibar(20, 12, 40, "\xB1", 0x1B);
    gotoxy(1, 15);
    Event_Write("Ticking along with the PC speaker...", 25, static_cast<std::int16_t>(atol(click)));
    soundalarm();
    Event_horibar("Working:", 18, "\xDB\xDB", 60);
    gotoxy(1, 21);
    printf("Press a key ");
    Event_Cur_wait(60, 1);
    getch();
    Event_Reset_cursor(2);
    gotoxy(1, 23);
    printf("\n");
    return 0;
}
